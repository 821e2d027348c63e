// printhost-cups: the CUPS filter of every printhost module. CUPS runs it as
//   printhost-cups job user title copies options [file]
// with the queue's PPD in $PPD. It reads CUPS raster (every page in turn) or a picture file,
// prints each through the module the PPD names with the same job code as `printhost print`, and
// writes the printer stream to standard output. Messages go to standard error as INFO:, ERROR:
// and PAGE: lines; SIGTERM ends the job through EndJob and the filter exits 0.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/commands.h"
#include "host/cups/cups_options.h"
#include "host/cups/filter_messages.h"
#include "host/cups/ppd_model.h"
#include "host/cups/raster_pages.h"
#include "host/host_error.h"
#include "host/picture/picture_error.h"

namespace {

namespace fs = std::filesystem;

// A folder of the filter's own for the input it keeps, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/printhost-cups.XXXXXX";
    if (!::mkdtemp(pattern.data())) throw host::bad_input(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Standard input into a file: a picture may be read more than once (copies).
std::string keep_standard_input(const ScratchDir& scratch) {
  const std::string path = scratch.file("input");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw host::bad_input("cannot keep the input: " + std::string(std::strerror(errno)));
  std::array<char, 1 << 16> block;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::write(fd, block.data() + done, static_cast<std::size_t>(got - done));
      if (n < 0) {
        ::close(fd);
        throw host::bad_input("cannot keep the input: " + std::string(std::strerror(errno)));
      }
      done += n;
    }
  }
  ::close(fd);
  return path;
}

bool is_cups_raster(const std::string& path) {
  char magic[4] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const std::size_t n = std::fread(magic, 1, 4, f);
  std::fclose(f);
  if (n != 4) return false;
  const std::string m(magic, 4);
  for (const char* sync : {"RaSt", "tSaR", "RaS2", "2SaR", "RaS3", "3SaR"})
    if (m == sync) return true;
  return false;
}

int run(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fputs("Usage: printhost-cups job user title copies options [file]\n", stderr);
    return 1;
  }
  const int copies = std::max(1, std::min(999, std::atoi(argv[4])));
  cups_option_t* options = nullptr;
  const int option_count = cupsParseOptions(argv[5], 0, &options);

  const char* ppd_path = std::getenv("PPD");
  if (!ppd_path) throw host::bad_input("no PPD: CUPS names the queue's PPD in $PPD");
  ppd_file_t* ppd = ppdOpenFile(ppd_path);
  if (!ppd) throw host::bad_input(std::string("cannot read the PPD ") + ppd_path);
  const ppd_attr_t* module_attr = ppdFindAttr(ppd, "printhostModule", nullptr);
  if (!module_attr || !module_attr->value) throw host::bad_input(std::string(ppd_path) + " names no printhost module");
  const std::string module = module_attr->value;

  const host::PpdModel model = host::make_ppd_model(module);
  host::PrintRequest request;
  request.module = module;
  request.output = "-";
  request.options = host::job_options_from_ppd(model, ppd, option_count, options);
  request.options.quiet = false;  // its messages become INFO: lines
  ppdClose(ppd);
  cupsFreeOptions(option_count, options);

  ScratchDir scratch;
  const std::string input = argc == 7 ? std::string(argv[6]) : keep_standard_input(scratch);
  host::FilterMessages messages;  // from here on the job's messages reach CUPS as INFO: lines
  auto print_copies = [&](const std::string& picture, int page) {
    request.picture = picture;
    for (int copy = 0; copy < copies; ++copy) {
      if (host::cancelled_by_signal()) throw host::HostError(host::exit_status::job_failed, "cancelled");
      const int status = host::print(request);
      if (status != host::exit_status::ok) return status;
      std::fprintf(stderr, "PAGE: %d 1\n", page);
    }
    return host::exit_status::ok;
  };
  if (!is_cups_raster(input)) return print_copies(input, 1);

  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw host::bad_input(input + ": " + std::strerror(errno));
  host::RasterPages pages(fd);
  const std::string page_file = scratch.file("page.ppm");
  int status = host::exit_status::ok;
  while (status == host::exit_status::ok && pages.next(page_file)) status = print_copies(page_file, pages.pages_read());
  ::close(fd);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stderr, nullptr, _IOLBF, 0);
  host::watch_for_cancel();
  try {
    return run(argc, argv) == host::exit_status::ok ? 0 : 1;
  } catch (const host::HostError& error) {
    if (host::cancelled_by_signal()) {
      std::fputs("INFO: job cancelled; the printer's end of job was sent\n", stderr);
      return 0;
    }
    std::fprintf(stderr, "ERROR: %s\n", error.what());
  } catch (const host::PictureError& error) {
    std::fprintf(stderr, "ERROR: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ERROR: %s\n", error.what());
  }
  return 1;
}
