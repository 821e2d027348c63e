#include "host/printer_app/print_jobs.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/host_error.h"
#include "host/job/card_session.h"
#include "host/job/choices.h"
#include "host/job/description.h"
#include "host/job/module_session.h"
#include "host/job/page_output.h"
#include "host/job/print_job.h"
#include "host/output/stream_output.h"
#include "host/picture/fitted_lines.h"
#include "host/picture/picture_error.h"
#include "host/picture/read_picture.h"
#include "host/printer_app/devices.h"
#include "host/printer_app/module_model.h"
#include "host/printer_app/page_feed.h"
#include "host/printer_app/state_folder.h"
#include "platform/cards/card_settings.h"
#include "printers/registry.h"

namespace host::printer_app {
namespace {

namespace fs = std::filesystem;

// The print job watches the terminal and the signals while it runs, and one job at a time may
// do so: module jobs of all printers take turns.
std::mutex g_module_jobs;

// PAPPL's device as the module's printer. A write the device refuses (a printer that hung up,
// a full disk) is the end of the stream: nothing more is written, and the job stops between two
// lines with the reason.
class DeviceSink final : public platform::ByteSink {
 public:
  explicit DeviceSink(pappl_device_t* device) : device_(device) {}
  void write(const std::uint8_t* data, std::size_t count) override {
    if (!error_.empty()) return;
    if (papplDeviceWrite(device_, data, count) < 0)
      error_ = fmt::format("the device stopped taking the stream: {}", std::strerror(errno));
  }
  void flush() override {
    if (error_.empty()) papplDeviceFlush(device_);
  }
  const std::string& error() const { return error_; }

 private:
  pappl_device_t* device_;
  std::string error_;
};

// One page on its way to the module while the print job runs on a thread of its own: PAPPL
// pushes a raster page's lines into the feed; a picture file is read by the job itself.
struct PageRun {
  std::unique_ptr<PageFeed> feed;  // none for a picture file
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::unique_ptr<PrintJob> job;
  std::unique_ptr<FittedLines> lines;
  std::thread thread;
  std::string error;
};

// The pages being printed, for a stop to end them; and whether the server is stopping.
std::mutex g_pages_mutex;
std::vector<PageRun*> g_pages;
std::atomic<bool> g_stopping{false};

// Ends a page's module job between two lines, and lets go of its feed.
void end_now(PageRun& run) {
  run.stop = true;
  if (run.feed) run.feed->abandon();
}

// A page that starts while the server stops ends at once: the stop and the tracking take the
// same lock.
void track(PageRun* run) {
  std::lock_guard lock(g_pages_mutex);
  g_pages.push_back(run);
  if (g_stopping) end_now(*run);
}

void untrack(PageRun* run) {
  std::lock_guard lock(g_pages_mutex);
  std::erase(g_pages, run);
}

constexpr const char* kStopping = "the printer application is stopping";

// What a job keeps between PAPPL's callbacks: the loaded module with the job's choices in its
// block, and the page being printed.
struct JobState {
  const ModuleModel* model = nullptr;
  std::unique_ptr<ModuleSession> session;
  Description description;
  JobOptions options;
  std::vector<std::uint8_t> chosen;
  std::string drive_c;  // the card's configuration, for a card module
  std::unique_ptr<PageRun> page;
};

const ModuleModel* model_of(pappl_job_t* job) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  return static_cast<const ModuleModel*>(data.extension);
}

bool monochrome_mode(pappl_color_mode_t mode) {
  return mode == PAPPL_COLOR_MODE_MONOCHROME || mode == PAPPL_COLOR_MODE_BI_LEVEL || mode == PAPPL_COLOR_MODE_PROCESS_MONOCHROME ||
         mode == PAPPL_COLOR_MODE_AUTO_MONOCHROME;
}

// Writes the card's configuration record the way orvcfg does, into a drive C: of the job's own.
std::string card_drive(const CardSettings& card, pappl_job_t* job) {
  using namespace platform::cards;
  const CardConfig record = dialogue_record(static_cast<std::uint8_t>(card.printer), static_cast<std::uint16_t>(card.base),
                                            static_cast<std::uint8_t>(card.interrupt), static_cast<std::uint8_t>(card.dma));
  if (!dialogue_could_write(record)) {
    std::string irqs, dmas;
    for (unsigned i = 0; i < kIrqRecords.size(); ++i)
      if (irq_setting_accepted(i)) irqs += (irqs.empty() ? "" : ", ") + std::to_string(i);
    for (unsigned i = 0; i < kDmaRecords.size(); ++i)
      if (dma_setting_accepted(i)) dmas += (dmas.empty() ? "" : ", ") + std::to_string(i);
    throw bad_input(fmt::format("the interface card takes no printer {}, base address {:X}h, interrupt {}, DMA channel {}: "
                                "the base address is a multiple of 4 up to 3FCh, the interrupt one of {}, the DMA channel one of {}",
                                card.printer, card.base, card.interrupt, card.dma, irqs, dmas));
  }
  // A drive C: of the job's own with the record orvcfg would write for these answers.
  const fs::path drive = fs::path(state_folder()) / fmt::format("card-{}-job{}-{}", papplPrinterGetName(papplJobGetPrinter(job)),
                                                                papplJobGetID(job), ::getpid());
  fs::create_directories(drive / "ORVANE");
  std::ofstream(drive / "ORVANE" / "ORVTMP.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(record.bytes().data()), static_cast<std::streamsize>(record.bytes().size()));
  return drive.string();
}

bool rstartjob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*) {
  const ModuleModel* model = model_of(job);
  if (!model) return false;
  if (g_stopping) {
    papplJobSetMessage(job, "%s", kStopping);
    return false;
  }
  auto state = std::make_unique<JobState>();
  state->model = model;
  try {
    std::map<std::string, std::string> vendor;
    for (int i = 0; i < options->num_vendor; ++i) vendor[options->vendor[i].name] = options->vendor[i].value;
    // PAPPL passes only the vendor values the job itself carries: the others are the printer's
    // defaults, as its web page sets them.
    if (ipp_t* attrs = papplPrinterGetDriverAttributes(papplJobGetPrinter(job))) {
      for (const VendorOption& v : model->vendor) {
        if (vendor.count(v.name)) continue;
        char value[256];
        if (ipp_attribute_t* def = ippFindAttribute(attrs, (v.name + "-default").c_str(), IPP_TAG_ZERO);
            def && ippAttributeString(def, value, sizeof value) > 0)
          vendor[v.name] = value;
      }
      ippDelete(attrs);
    }
    const AppMedium* medium = find_medium(*model, options->media.size_name, options->media.size_width, options->media.size_length);
    CardSettings card;
    state->options = job_options_for(*model, medium, monochrome_mode(options->print_color_mode), vendor, &card);
    std::optional<std::string> drive;
    if (model->card) drive = state->drive_c = card_drive(card, job);
    state->session = std::make_unique<ModuleSession>(model->ppd.module, card_session_setup(drive));
    state->description = describe_module(*state->session);
    apply_choices(*state->session, state->description, state->options);
    state->chosen = state->session->save_block();
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%s: paper entry %s, colour entry %s, page %d x %d dots at %d x %d dpi",
                model->ppd.module.c_str(), state->options.paper.value_or("default").c_str(),
                state->options.color.value_or("default").c_str(), state->description.page_width,
                state->description.page_height, state->description.x_resolution, state->description.y_resolution);
  } catch (const std::exception& error) {
    // A value the module does not take, named with what it takes, for the client to read as
    // the job's message.
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.what());
    papplJobSetMessage(job, "%s", error.what());
    if (!state->drive_c.empty()) fs::remove_all(state->drive_c);
    return false;
  }
  papplJobSetData(job, state.release());
  return true;
}

// Runs a page's module job on a thread of its own, into the job's device.
void start_page(pappl_job_t* job, pappl_device_t* device, PageRun& run) {
  PageRun* r = &run;
  r->thread = std::thread([r, device, port = parallel_port(job)] {
    std::lock_guard turn(g_module_jobs);
    try {
      if (!port.empty()) {
        // A real printer on a real parallel port behind the machine's LPT1, whether the module
        // goes through the printer BIOS or drives the port registers itself.
        StreamOutput out(port);
        OutputStream stream(out);
        r->job->run(*r->lines, stream);
      } else {
        DeviceSink sink(device);
        SinkStream stream(sink, "the device", [&sink] { return sink.error(); });
        r->job->run(*r->lines, stream);
      }
    } catch (const std::exception& error) {
      r->error = error.what();
    }
    // Whatever the job did not read is not waited for.
    if (r->feed) r->feed->abandon();
    r->done = true;
  });
  track(r);
}

// A virtual device's page starts afresh, whatever an earlier page that failed left.
void clear_virtual_page(pappl_job_t* job, pappl_device_t* device) {
  if (is_virtual(job))
    if (auto* vd = virtual_device(device)) vd->bytes.clear();
}

bool rstartpage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  auto* state = static_cast<JobState*>(papplJobGetData(job));
  if (!state) return false;
  const cups_page_header2_t& h = options->header;
  if (h.cupsBitsPerColor != 8 || (h.cupsBitsPerPixel != 8 && h.cupsBitsPerPixel != 24)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "page %u: %u bits a pixel; this printer takes 8-bit grey or 24-bit colour", page,
                h.cupsBitsPerPixel);
    return false;
  }
  if (g_stopping) {
    papplJobSetMessage(job, "%s", kStopping);
    return false;
  }
  clear_virtual_page(job, device);
  const Description& d = state->description;
  auto run = std::make_unique<PageRun>();
  try {
    state->session->restore_block(state->chosen);
    run->feed = std::make_unique<PageFeed>(d.page_width, d.page_height, static_cast<int>(h.cupsWidth),
                                           static_cast<int>(h.cupsHeight), static_cast<int>(h.cupsBitsPerPixel / 8));
    run->job = std::make_unique<PrintJob>(*state->session, d, state->options, Size{d.page_width, d.page_height});
    run->lines = std::make_unique<FittedLines>(std::make_unique<PictureFile>(run->feed->reader(), std::string()),
                                               run->job->source_size().width, run->job->source_size().height, run->stop);
  } catch (const std::exception& error) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "page %u: %s", page, error.what());
    if (run->feed) run->feed->abandon();
    return false;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "page %u: %u x %u raster, module page %d x %d", page, h.cupsWidth, h.cupsHeight,
              d.page_width, d.page_height);
  start_page(job, device, *run);
  state->page = std::move(run);
  return true;
}

bool rwriteline(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y, const unsigned char* line) {
  auto* state = static_cast<JobState*>(papplJobGetData(job));
  if (!state || !state->page) return false;
  if (papplJobIsCanceled(job) || g_stopping) {
    end_now(*state->page);
    return false;
  }
  state->page->feed->push(y, line);
  return true;
}

// Waits for a page's module job to end; what it said, if it failed.
std::string end_page(PageRun& run) {
  if (run.thread.joinable()) run.thread.join();
  untrack(&run);
  return run.error;
}

// The stream of the page just printed through the module's virtual printer, as a PNG in the
// virtual device's folder.
bool write_virtual_page(pappl_job_t* job, pappl_device_t* device, const JobState& state, unsigned page) {
  auto* vd = virtual_device(device);
  if (!vd) return false;
  const Description& d = state.description;
  auto printer = printers::make_virtual_printer(d.module, printers::PageSetup{d.page_width, d.page_height, d.x_resolution, d.y_resolution});
  std::vector<std::uint8_t> bytes;
  bytes.swap(vd->bytes);
  if (!printer) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "no virtual printer reads the stream of %s", d.module.c_str());
    return false;
  }
  printer->write(bytes.data(), bytes.size());
  const printers::Page picture = printer->finish();
  if (const auto& error = printer->error()) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "the virtual printer stopped at byte %zu: %s", error->offset, error->message.c_str());
    return false;
  }
  for (const auto& warning : printer->warnings())
    papplLogJob(job, PAPPL_LOGLEVEL_WARN, "the virtual printer at byte %zu: %s", warning.offset, warning.message.c_str());
  if (picture.width < 1 || picture.height < 1) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "the virtual printer printed no page");
    return false;
  }
  const std::string path = fmt::format("{}/{}-job{}-page{}.png", vd->folder, papplPrinterGetName(papplJobGetPrinter(job)),
                                       papplJobGetID(job), page);
  try {
    OutputFile file(path);
    write_page_png(picture, file);
  } catch (const std::exception& error) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.what());
    return false;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "page %u written to %s", page, path.c_str());
  return true;
}

// Waits for a page's module job, then says why it failed, or writes a virtual device's page.
bool finish_page(pappl_job_t* job, pappl_device_t* device, const JobState& state, PageRun& run, unsigned page, bool canceled) {
  const std::string error = end_page(run);
  if (!error.empty() || g_stopping) {
    const std::string why = g_stopping ? std::string(kStopping) : error;
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "page %u: %s", page, why.c_str());
    if (!canceled) papplJobSetMessage(job, "page %u: %s", page, why.c_str());
    return canceled;
  }
  papplDeviceFlush(device);
  if (is_virtual(job)) return write_virtual_page(job, device, state, page);
  return true;
}

bool rendpage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page) {
  auto* state = static_cast<JobState*>(papplJobGetData(job));
  if (!state || !state->page) return false;
  std::unique_ptr<PageRun> run = std::move(state->page);
  const bool canceled = papplJobIsCanceled(job);
  if (canceled || g_stopping) {
    end_now(*run);
  } else if (!run->feed->whole()) {
    // The client's document ended inside the page: the module job ends there, through EndJob,
    // and no page is made of what came.
    run->feed->cut_short(fmt::format("the raster ended after line {} of {}", run->feed->raster_lines(), options->header.cupsHeight));
  } else {
    run->feed->finish();
  }
  return finish_page(job, device, *state, *run, page, canceled);
}

bool rendjob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  std::unique_ptr<JobState> state(static_cast<JobState*>(papplJobGetData(job)));
  papplJobSetData(job, nullptr);
  if (state && state->page) {
    end_now(*state->page);
    end_page(*state->page);
  }
  if (state && !state->drive_c.empty()) fs::remove_all(state->drive_c);
  papplDeviceFlush(device);
  return true;
}

// A stream in the printer's own language, sent as it is.
bool printfile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  const char* name = papplJobGetFilename(job);
  FILE* file = name ? std::fopen(name, "rb") : nullptr;
  if (!file) return false;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) papplDeviceWrite(device, buffer, got);
  std::fclose(file);
  return true;
}

// PDF through Ghostscript's PWG raster device at the printer's resolution and the job's paper,
// each page then as any raster page.
bool pdf_filter(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 0, data.color_supported & PAPPL_COLOR_MODE_COLOR);
  const bool grey = options->header.cupsBitsPerPixel == 8;
  const std::string command =
      fmt::format("gs -q -dSAFER -dBATCH -dNOPAUSE -dNOINTERPOLATE -sDEVICE=pwgraster -sColorConversionStrategy={} "
                  "-dcupsColorSpace={} -dcupsBitsPerColor=8 -r{}x{} -dDEVICEWIDTHPOINTS={} -dDEVICEHEIGHTPOINTS={} -dFIXEDMEDIA -dPDFFitPage "
                  "-sOutputFile=- -f '{}'",
                  grey ? "Gray" : "RGB", grey ? 18 : 19, options->printer_resolution[0], options->printer_resolution[1],
                  options->media.size_width * 72.0 / 2540.0, options->media.size_length * 72.0 / 2540.0,
                  papplJobGetFilename(job));
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    papplJobDeletePrintOptions(options);
    return false;
  }
  cups_raster_t* raster = cupsRasterOpen(fileno(pipe), CUPS_RASTER_READ);
  bool ok = raster && data.rstartjob_cb(job, options, device);
  unsigned page = 0;
  cups_page_header2_t header;
  std::vector<std::uint8_t> line;
  const bool started = ok;
  while (ok && cupsRasterReadHeader2(raster, &header)) {
    if (papplJobIsCanceled(job)) break;
    ++page;
    papplJobSetImpressions(job, static_cast<int>(page));
    options->header = header;
    if (!data.rstartpage_cb(job, options, device, page)) {
      ok = false;
      break;
    }
    line.resize(header.cupsBytesPerLine);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) break;
      if (!data.rwriteline_cb(job, options, device, y, line.data())) break;
    }
    ok = data.rendpage_cb(job, options, device, page);
    papplJobSetImpressionsCompleted(job, 1);
  }
  if (started) ok = data.rendjob_cb(job, options, device) && ok;
  if (raster) cupsRasterClose(raster);
  const int status = ::pclose(pipe);
  if (page == 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Ghostscript made no page of the PDF (status %d)", status);
    ok = false;
  }
  papplJobDeletePrintOptions(options);
  return ok;
}

// A PNG or JPEG picture printed as `printhost print` prints it: read by printhost's own readers
// and fitted to the module's page by the print job. (PAPPL's own PNG reader never returns from
// some damaged files.) A picture that cannot be read ends the job with the reader's reason.
bool picture_filter(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, data.color_supported & PAPPL_COLOR_MODE_COLOR);
  bool ok = rstartjob(job, options, device);
  if (ok) {
    auto* state = static_cast<JobState*>(papplJobGetData(job));
    papplJobSetImpressions(job, 1);
    auto run = std::make_unique<PageRun>();
    try {
      clear_virtual_page(job, device);
      state->session->restore_block(state->chosen);
      auto file = std::make_unique<PictureFile>(papplJobGetFilename(job), &run->stop);
      const Size picture{file->reader().width(), file->reader().height()};
      run->job = std::make_unique<PrintJob>(*state->session, state->description, state->options, picture);
      run->lines = std::make_unique<FittedLines>(std::move(file), run->job->source_size().width, run->job->source_size().height,
                                                 run->stop);
    } catch (const std::exception& error) {
      papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", error.what());
      papplJobSetMessage(job, "%s", error.what());
      ok = false;
    }
    if (ok) {
      start_page(job, device, *run);
      // The module job looks at no PAPPL callback while it prints; a cancel reaches it here.
      while (!run->done) {
        if (papplJobIsCanceled(job)) run->stop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      const bool canceled = papplJobIsCanceled(job);
      ok = finish_page(job, device, *state, *run, 1, canceled) && !canceled;
      if (ok) papplJobSetImpressionsCompleted(job, 1);
    }
    ok = rendjob(job, options, device) && ok;
  }
  papplJobDeletePrintOptions(options);
  return ok;
}

}  // namespace

void fill_job_callbacks(pappl_pr_driver_data_t* data) {
  data->format = kStreamFormat;
  data->printfile_cb = printfile;
  data->rstartjob_cb = rstartjob;
  data->rstartpage_cb = rstartpage;
  data->rwriteline_cb = rwriteline;
  data->rendpage_cb = rendpage;
  data->rendjob_cb = rendjob;
}

void add_document_filters(pappl_system_t* system) {
  papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", pdf_filter, nullptr);
  // PNG and JPEG straight into the printer's stream (PAPPL looks for a filter to the driver's
  // own format before one to PWG raster).
  for (const char* picture : {"image/png", "image/jpeg"})
    papplSystemAddMIMEFilter(system, picture, kStreamFormat, picture_filter, nullptr);
}

void stop_printing() {
  std::lock_guard lock(g_pages_mutex);
  g_stopping = true;
  for (PageRun* run : g_pages) end_now(*run);
}

}  // namespace host::printer_app
