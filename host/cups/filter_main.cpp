// printhost-cups: the CUPS filter of every printhost module. CUPS runs it as
//   printhost-cups job user title copies options [file]
// with the queue's PPD in $PPD. It reads CUPS raster (every page in turn, each line as the job
// asks for it) or a picture file, prints each through the module the PPD names with the same
// print job as `printhost print`, and writes the printer stream to standard output. Nothing is
// written to disk: the module is loaded and described once for the whole job, the copies of a
// page come from the fitted page kept in memory, and a picture on standard input is read into
// memory. Messages go to standard error as INFO:, ERROR:, PAGE: and DEBUG: lines; SIGTERM ends
// the job through EndJob and the filter exits 0.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/cups/cups_options.h"
#include "host/cups/filter_messages.h"
#include "host/cups/ppd_model.h"
#include "host/cups/raster_pages.h"
#include "host/host_error.h"
#include "host/job/card_session.h"
#include "host/job/choices.h"
#include "host/job/description.h"
#include "host/job/print_job.h"
#include "host/output/output_file.h"
#include "host/output/stream_output.h"
#include "host/picture/cropped_reader.h"
#include "host/picture/fitted_lines.h"
#include "host/picture/picture_error.h"
#include "host/picture/read_picture.h"

namespace {

// Bytes of printer stream written to standard output, over every copy and page: a job cancelled
// before the first one sent nothing the printer has to finish.
std::uint64_t g_bytes_sent = 0;

// The most copies the filter prints of each page.
constexpr long long kMaxCopies = 999;

// The copies argument CUPS passes: a whole number from 1. More than kMaxCopies prints kMaxCopies
// and says so on a WARNING: line, as the job CUPS accepted should still print; anything else is
// refused (HostError, bad input).
int parse_copies(const std::string& text) {
  long long copies = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), copies);
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || end != text.data() + text.size() || (error != std::errc() && error != std::errc::result_out_of_range) ||
      (error == std::errc() && copies < 1))
    throw host::bad_input(fmt::format("copies '{}': not a number of copies (1 to {})", text, kMaxCopies));
  if (error == std::errc::result_out_of_range || copies > kMaxCopies) {
    std::fprintf(stderr, "WARNING: %s copies asked; printing %lld, the most this filter prints\n", text.c_str(), kMaxCopies);
    return static_cast<int>(kMaxCopies);
  }
  return static_cast<int>(copies);
}

// A read interrupted by CUPS cancelling the job ends it.
void check_cancelled() {
  if (host::cancelled_by_signal()) throw host::HostError(host::exit_status::job_failed, "cancelled");
}

// Waits until `fd` has input, looking every 50 ms whether CUPS cancelled the job: a SIGTERM that
// comes just before a read would not interrupt it.
void wait_for_input(int fd) {
  for (;;) {
    check_cancelled();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) != 0) return;
  }
}

// Up to `count` bytes from `fd`, fewer only at its end.
std::vector<std::uint8_t> read_some(int fd, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t have = 0;
  while (have < count) {
    wait_for_input(fd);
    const ssize_t got = ::read(fd, bytes.data() + have, count - have);
    if (got < 0 && errno == EINTR) {
      check_cancelled();
      continue;
    }
    if (got < 0) throw host::bad_input("cannot read the input: " + std::string(std::strerror(errno)));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

// The rest of `fd` after `bytes`, into memory: a picture on standard input is never written to
// disk.
std::vector<std::uint8_t> read_rest(int fd, std::vector<std::uint8_t> bytes) {
  std::array<std::uint8_t, 1 << 16> block;
  for (;;) {
    wait_for_input(fd);
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) {
      check_cancelled();
      continue;
    }
    if (got < 0) throw host::bad_input("cannot read the input: " + std::string(std::strerror(errno)));
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), block.data(), block.data() + got);
  }
}

// The module the PPD names, loaded and described once for the whole job, whatever the pages
// and copies; every page starts from the block with the user's choices in it.
class FilterSession {
 public:
  // A printer on the interface card gets the card `card` says, from the PPD's card options; a PPD
  // without them leaves it to the configuration orvcfg wrote in the user's drive C:.
  FilterSession(std::string module, const host::JobOptions& options, std::optional<platform::cards::CardConfig> card)
      : module_(std::move(module)), options_(options), card_(card) {}

  host::ModuleSession& session_for_page() {
    if (!session_) {
      session_ = std::make_unique<host::ModuleSession>(module_, card_ ? host::card_session_setup(*card_)
                                                                      : host::card_session_setup(std::nullopt));
      description_ = host::describe_module(*session_);
      host::apply_choices(*session_, description_, options_);
      std::fprintf(stderr, "DEBUG: printhost-cups: %s loaded and described\n", module_.c_str());
      chosen_ = session_->save_block();
    } else {
      session_->restore_block(chosen_);
    }
    return *session_;
  }
  const host::Description& description() const { return description_; }

 private:
  std::string module_;
  const host::JobOptions& options_;
  std::optional<platform::cards::CardConfig> card_;
  std::unique_ptr<host::ModuleSession> session_;
  host::Description description_;
  std::vector<std::uint8_t> chosen_;
};

int run(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fputs("Usage: printhost-cups job user title copies options [file]\n", stderr);
    return 1;
  }
  const int copies = parse_copies(argv[4]);
  cups_option_t* cups_options = nullptr;
  const int option_count = cupsParseOptions(argv[5], 0, &cups_options);

  const char* ppd_path = std::getenv("PPD");
  if (!ppd_path) throw host::bad_input("no PPD: CUPS names the queue's PPD in $PPD");
  ppd_file_t* ppd = ppdOpenFile(ppd_path);
  if (!ppd) throw host::bad_input(std::string("cannot read the PPD ") + ppd_path);
  const ppd_attr_t* module_attr = ppdFindAttr(ppd, "printhostModule", nullptr);
  if (!module_attr || !module_attr->value) throw host::bad_input(std::string(ppd_path) + " names no printhost module");
  const std::string module = module_attr->value;

  const host::PpdModel model = host::make_ppd_model(module);
  host::JobOptions options = host::job_options_from_ppd(model, ppd, option_count, cups_options);
  options.quiet = false;  // its messages become INFO: lines
  const std::optional<platform::cards::CardConfig> card = host::card_config_from_ppd(model, ppd);
  ppdClose(ppd);
  cupsFreeOptions(option_count, cups_options);

  int fd = STDIN_FILENO;
  std::string path;
  if (argc == 7) {
    path = argv[6];
    host::refuse_output_over_input("-", path, "picture");
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw host::bad_input(path + ": " + std::strerror(errno));
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd != STDIN_FILENO) ::close(fd);
    }
  } closer{fd};
  host::refuse_terminal_output("-", "stream");
  std::vector<std::uint8_t> head = read_some(fd, 4);

  host::FilterMessages messages;  // from here on the job's messages reach CUPS as INFO: lines
  FilterSession job_session(module, options, card);
  // Every copy of a page from the one fitted page in memory. A raster page made at `dpi` prints
  // at the size it has on paper; a picture is fitted to the page.
  auto print_copies = [&](std::unique_ptr<host::PictureFile> file, std::atomic<bool>& stop, int page,
                          std::optional<std::pair<unsigned, unsigned>> dpi) {
    host::ModuleSession& session = job_session.session_for_page();
    const host::Description& description = job_session.description();
    const host::Size picture{file->reader().width(), file->reader().height()};
    if (!file->reader().note().empty())
      std::fprintf(stderr, "printhost: %s: %s\n", file->shown().c_str(), file->reader().note().c_str());
    host::JobOptions page_options = options;
    if (dpi) {
      page_options.size = host::raster_printed_size(picture, dpi->first, dpi->second, description.x_resolution,
                                                    description.y_resolution, {description.page_width, description.page_height});
      // A page scaled to its size on paper keeps within the room the module's walks leave.
      const host::Size room = host::largest_size(description, options, picture);
      if (page_options.size && room.width >= 1 && room.height >= 1 &&
          (page_options.size->width > room.width || page_options.size->height > room.height))
        page_options.size = host::fit_to_page(*page_options.size, room);
    }
    host::PrintJob job(session, description, page_options, picture);
    host::FittedLines lines(std::move(file), job.source_size().width, job.source_size().height, stop);
    for (int copy = 0; copy < copies; ++copy) {
      if (host::cancelled_by_signal()) throw host::HostError(host::exit_status::job_failed, "cancelled");
      host::StreamOutput out("-");
      host::OutputStream stream(out);
      try {
        job.run(lines, stream);
      } catch (...) {
        g_bytes_sent += out.written();
        throw;
      }
      g_bytes_sent += out.written();
      std::fprintf(stderr, "PAGE: %d 1\n", page);
    }
  };

  if (!host::is_cups_raster(head)) {
    std::atomic<bool> stop{false};
    auto file = path.empty() ? std::make_unique<host::PictureFile>(read_rest(fd, std::move(head)), "standard input")
                             : std::make_unique<host::PictureFile>(path, &stop);
    print_copies(std::move(file), stop, 1, std::nullopt);
    return host::exit_status::ok;
  }
  host::RasterPages pages(fd, std::move(head));
  for (;;) {
    std::atomic<bool> stop{false};
    std::unique_ptr<host::PictureReader> page = pages.next(&stop);
    // CUPS cancelling the job between two pages ends the stream's reads as well.
    if (host::cancelled_by_signal()) throw host::HostError(host::exit_status::job_failed, "cancelled");
    if (!page) break;
    // A page made at the printer's resolution is printed line for line; where it is the whole
    // page, the module's walks would run a dot or a line past it, so the page's last column and
    // line (the paper's edge) are left out rather than the page resampled.
    job_session.session_for_page();  // the module described, once for the job
    const host::Description& description = job_session.description();
    const host::Size raster{page->width(), page->height()};
    const auto printed = host::raster_printed_size(raster, pages.x_dpi(), pages.y_dpi(), description.x_resolution,
                                                   description.y_resolution, {description.page_width, description.page_height});
    if (printed && printed->width == raster.width && printed->height == raster.height) {
      const host::Size room = host::largest_size(description, options, raster);
      if (room.width >= 1 && room.height >= 1 && (room.width < raster.width || room.height < raster.height))
        page = std::make_unique<host::CroppedReader>(std::move(page), room.width, room.height);
    }
    print_copies(std::make_unique<host::PictureFile>(std::move(page), std::string()), stop, pages.pages_read(),
                 std::pair{pages.x_dpi(), pages.y_dpi()});
  }
  return host::exit_status::ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Alone on the command line, --help and --version answer on standard output; CUPS never runs
  // the filter so.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    if (std::strcmp(argv[1], "--version") == 0)
      std::printf("printhost-cups %s\n", PRINTHOST_VERSION);
    else
      std::fputs("Usage: printhost-cups job user title copies options [file]\n"
                 "The CUPS filter of every printhost module: prints CUPS raster or a picture through the module\n"
                 "the PPD in $PPD names, and writes the printer stream to standard output.\n"
                 "  --help     this text\n"
                 "  --version  the version\n",
                 stdout);
    return 0;
  }
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
  host::watch_for_cancel();
  try {
    return run(argc, argv) == host::exit_status::ok ? 0 : 1;
  } catch (const std::exception& error) {
    // CUPS cancelling the job is no error of the job's, whatever it interrupted.
    if (host::cancelled_by_signal()) {
      std::fputs(g_bytes_sent > 0 ? "INFO: job cancelled; the printer's end of job was sent\n"
                                  : "INFO: job cancelled before anything was sent to the printer\n",
                 stderr);
      return 0;
    }
    std::fprintf(stderr, "ERROR: %s\n", error.what());
  }
  return 1;
}
