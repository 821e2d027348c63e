// The printer application's two ways in from a client, apart from PAPPL (the input format is in
// printer_app_input.h):
//
// A job's attributes against a module's model: find_medium with any size name and size, and
// job_options_for with any vendor attributes, names the model has and names it does not, values
// in range, out of range, huge, not numbers, empty or not UTF-8. The outcome is JobOptions or a
// HostError, and which of the two it is agrees with refuse_value on each value given; JobOptions
// hold only values of the model's options.
//
// A raster page through the page feed: any raster and module page size, lines pushed at any y,
// out of order, repeated or past the raster, finish or abandon anywhere, a consumer on a thread
// of its own (as the print job reads) that reads the whole page or stops early. Nothing hangs,
// nothing reads or writes out of bounds, and every line the consumer gets is the page line the
// pushes so far make: the raster's pixels where the centred page overlaps it, white elsewhere.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "driver_core/module_library.h"
#include "fuzz_modules.h"
#include "host/host_error.h"
#include "host/picture/picture_error.h"
#include "host/printer_app/module_model.h"
#include "host/printer_app/page_feed.h"
#include "printer_app_input.h"

namespace {

using namespace host::printer_app;
using fuzz::printer_app::InputReader;
using fuzz::printer_app::kReference;
using Feed = fuzz::printer_app::Feed;
namespace flag = fuzz::printer_app::flag;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "printer_app_fuzz: %s\n", what);
  std::abort();
}

// Each module's model, made on first use: making one runs the module's Describe over every paper.
const ModuleModel* model_of(std::size_t index) {
  static std::vector<std::optional<ModuleModel>> models(fuzz::modules().size());
  static std::vector<bool> tried(fuzz::modules().size());
  if (!tried[index]) {
    tried[index] = true;
    try {
      const char* name = fuzz::modules()[index].name;
      // Making the model opens the module file and closes it again; libFuzzer keeps the coverage
      // counters of every instrumented library it saw loaded, so the file stays loaded for the run.
      const std::string file = driver::find_module(name, driver::default_module_dirs()).string();
      if (!::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) fail(::dlerror());
      models[index] = make_module_model(name);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "printer_app_fuzz: %s has no model: %s\n", fuzz::modules()[index].name, error.what());
    }
  }
  return models[index] ? &*models[index] : nullptr;
}

std::string name_of(InputReader& in, const ModuleModel& model) {
  const std::uint8_t length = in.byte();
  if (length < kReference) return in.bytes(length);
  if (model.vendor.empty()) return "printhost-dither";
  return model.vendor[(length - kReference) % model.vendor.size()].name;
}

std::string value_of(InputReader& in, const VendorOption* option) {
  const std::uint8_t length = in.byte();
  if (length < kReference) return in.bytes(length);
  const int index = length - kReference;
  if (!option) return std::to_string(index);
  if (option->is_number)
    return std::to_string(option->minimum + (static_cast<long long>(option->maximum) - option->minimum) * index / 15);
  if (option->choices.empty()) return {};
  return option->choices[static_cast<std::size_t>(index) % option->choices.size()].keyword;
}

bool within(const std::optional<int>& value, const VendorOption& option) {
  return !value || (*value >= option.minimum && *value <= option.maximum);
}

void options_path(InputReader& in) {
  const std::size_t module = in.byte() % fuzz::modules().size();
  const ModuleModel* model = model_of(module);
  if (!model) return;
  const std::uint8_t flags = in.byte();
  const std::string medium_name = in.bytes(in.byte());
  const auto width = static_cast<std::int32_t>(in.dword());
  const auto length = static_cast<std::int32_t>(in.dword());

  const AppMedium* medium = find_medium(*model, medium_name, width, length);
  if (medium) {
    if (medium < model->media.data() || medium >= model->media.data() + model->media.size()) fail("a medium not of the model");
    const bool by_name = !medium_name.empty() && medium->pwg_name == medium_name;
    const bool by_size = width > 0 && std::llabs(static_cast<long long>(medium->width) - width) <= 100 &&
                         std::llabs(static_cast<long long>(medium->length) - length) <= 100;
    if (!by_name && !by_size) fail("find_medium found a medium of another name and size");
  }

  std::map<std::string, std::string> vendor;
  for (int n = 0; n < 64 && !in.done(); ++n) {
    std::string name = name_of(in, *model);
    const VendorOption* option = find_vendor(*model, name);
    if (option && option->name != name) fail("find_vendor found another option");
    vendor[std::move(name)] = value_of(in, option);
  }

  // Which values job_options_for looks at: every option's, but the inks' only for a colour job.
  const bool monochrome = flags & flag::monochrome;
  bool acceptable = true;
  for (const auto& [name, value] : vendor) {
    const VendorOption* option = find_vendor(*model, name);
    if (!option) continue;
    if (option->name == "printhost-inks" && monochrome && model->monochrome_entry) continue;
    if (refuse_value(*option, value)) acceptable = false;
  }

  CardSettings card;
  std::optional<host::JobOptions> job;
  try {
    job = job_options_for(*model, medium, monochrome, vendor, (flags & flag::card) ? &card : nullptr);
  } catch (const host::HostError&) {
  }
  if (job.has_value() != acceptable) fail(acceptable ? "job_options_for refused values refuse_value takes" : "job_options_for took a refused value");
  if (!job) return;
  for (const VendorOption& option : model->vendor) {
    if (!option.is_number) continue;
    const bool in_range = option.target == host::PpdTarget::contrast     ? within(job->contrast, option)
                          : option.target == host::PpdTarget::brightness  ? within(job->brightness, option)
                          : option.target == host::PpdTarget::black_level ? within(job->black_level, option)
                          : option.name.rfind("printhost-card-", 0) == 0  ? true
                          : option.target == host::PpdTarget::setting     ? within(job->setting, option)
                                                                          : true;
    if (!in_range) fail("job_options_for gave a number outside its option's range");
  }
  if (card.printer < 0 || card.printer > 3 || card.base < 0 || card.base > 0x3FC || card.interrupt < 0 || card.interrupt > 15 ||
      card.dma < 0 || card.dma > 7)
    fail("job_options_for gave card settings out of range");
}

// The raster's sample at (x, y), as the client sends it.
std::uint8_t sample(unsigned y, int x, int s) { return static_cast<std::uint8_t>(y * 31u + static_cast<unsigned>(x) * 7u + static_cast<unsigned>(s) * 85u); }

constexpr int kMaxPushes = 1024;

struct Step {
  Feed kind;
  std::uint32_t y = 0;
};

void page_path(InputReader& in) {
  const int raster_width = in.word() % 4097, raster_height = in.word() % 4097;
  const int page_width = in.word() % 4097;
  int page_height = in.word() % 4097;
  // A page of at most a quarter of a million dots and a thousand pushes keep a run to milliseconds.
  if (page_width > 0) page_height = std::min(page_height, (1 << 18) / page_width);
  const std::uint8_t flags = in.byte();
  const int samples = (flags & flag::rgb) ? 3 : 1;
  const int stop_word = in.word();
  const int stop_after = (flags & flag::stop_early) ? stop_word % (page_height + 1) : page_height;
  const std::size_t capacity = 1 + in.byte() % 256;

  std::vector<Step> steps;
  std::uint32_t next = 0;
  int pushes = 0;
  while (!in.done() && pushes < kMaxPushes) {
    const auto kind = static_cast<Feed>(in.byte() % fuzz::printer_app::kFeedSteps);
    switch (kind) {
      case Feed::push: steps.push_back({kind, in.word()}); ++pushes; break;
      case Feed::push_far: steps.push_back({kind, in.dword()}); ++pushes; break;
      case Feed::push_next:
        for (int n = 1 + in.byte(); n > 0 && pushes < kMaxPushes; --n, ++pushes) steps.push_back({Feed::push, next++});
        break;
      case Feed::finish:
      case Feed::abandon:
      case Feed::cut_short: steps.push_back({kind}); break;
    }
    if (kind == Feed::push || kind == Feed::push_far) next = steps.back().y + 1;
  }

  // The page lines the steps make, in order: the raster line each came from, or none for white.
  const int left = (raster_width - page_width) / 2, top = (raster_height - page_height) / 2;
  std::vector<std::optional<std::uint32_t>> expected;
  for (const Step& step : steps) {
    if (step.kind == Feed::abandon || step.kind == Feed::cut_short) break;
    if (step.kind == Feed::finish) {
      expected.resize(static_cast<std::size_t>(page_height));
      continue;
    }
    const long long row = static_cast<long long>(step.y) - top;
    if (step.y >= static_cast<std::uint32_t>(raster_height) || row >= page_height || row < static_cast<long long>(expected.size()))
      continue;
    expected.resize(static_cast<std::size_t>(row));
    expected.push_back(step.y);
  }
  // PAPPL pushes nothing after a cut. An abandon before it may drop lines already queued; a
  // finish before it made the page whole.
  const auto cut_at = std::find_if(steps.begin(), steps.end(), [](const Step& s) { return s.kind == Feed::cut_short; });
  const auto before_cut = [&](Feed kind) { return std::any_of(steps.begin(), cut_at, [kind](const Step& s) { return s.kind == kind; }); };
  const bool abandoned = before_cut(Feed::abandon);
  const bool cut = cut_at != steps.end() && !abandoned && !before_cut(Feed::finish);
  if (!abandoned && !cut) expected.resize(static_cast<std::size_t>(page_height));

  PageFeed feed(page_width, page_height, raster_width, raster_height, samples, capacity);
  std::unique_ptr<host::PictureReader> reader;
  if (!(flags & flag::pull)) {
    reader = feed.reader();
    if (reader->width() != page_width || reader->height() != page_height) fail("the reader's size is not the page's");
  }
  // The print job's side: reads up to stop_after lines, then lets go of the feed as the job does.
  std::size_t got = 0;
  const char* fault = nullptr;
  std::thread consumer([&] {
    const std::size_t plane = static_cast<std::size_t>(page_width);
    std::vector<std::uint8_t> line(3 * plane + 1, 0);
    for (; static_cast<int>(got) < stop_after; ++got) {
      if (reader) {
        try {
          reader->read_line(line.data());
        } catch (const host::PictureError&) {
          break;
        }
      } else if (!feed.pull(line.data())) {
        break;
      }
      if (got >= expected.size()) {
        fault = "the consumer got a line no push made";
        break;
      }
      const std::optional<std::uint32_t> from = expected[got];
      for (int x = 0; x < page_width && !fault; ++x) {
        const int sx = x + left;
        for (int p = 0; p < 3; ++p) {
          const std::uint8_t want = from && sx >= 0 && sx < raster_width ? sample(*from, sx, samples == 3 ? p : 0) : 255;
          if (line[static_cast<std::size_t>(p) * plane + static_cast<std::size_t>(x)] != want) fault = "a page line is not the raster's";
        }
      }
      if (line[3 * plane] != 0) fault = "the feed wrote past the line";
      if (fault) break;
    }
    feed.abandon();
  });

  // PAPPL's side: the lines, then the end of the page unless the job went first.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(raster_width) * samples);
  bool ended = false;
  for (const Step& step : steps) {
    if (step.kind == Feed::cut_short) {
      // The raster ends here: PAPPL pushes nothing after it.
      if (!ended) feed.cut_short("the raster ended");
      ended = true;
      break;
    }
    if (step.kind == Feed::finish || step.kind == Feed::abandon) {
      step.kind == Feed::finish ? feed.finish() : feed.abandon();
      ended = true;
      continue;
    }
    for (int x = 0; x < raster_width; ++x)
      for (int s = 0; s < samples; ++s) line[static_cast<std::size_t>(x) * samples + s] = sample(step.y, x, s);
    feed.push(step.y, line.data());
  }
  if (!ended) feed.finish();
  consumer.join();
  if (fault) fail(fault);
  if (cut && got != std::min(static_cast<std::size_t>(stop_after), expected.size()))
    fail("the consumer did not get the lines before the cut, or got more");
  if (!abandoned && !cut && static_cast<int>(got) != stop_after) fail("the consumer did not get the whole page");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The modules of the fuzz build, for make_module_model to find by name.
  ::setenv("PRINTHOST_MODULE_PATH", FUZZ_MODULE_DIR, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputReader in(std::span<const std::uint8_t>(data, size));
  if (in.byte() % 2 == 0)
    options_path(in);
  else
    page_path(in);
  return 0;
}
