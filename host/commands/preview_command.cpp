#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/commands/commands.h"
#include "host/host_error.h"
#include "host/job/page_output.h"
#include "host/output/output_file.h"
#include "host/output/pdf_pages.h"
#include "printers/registry.h"

namespace host {
namespace {

std::string preview_path(const PreviewRequest& request) {
  if (request.output) return refuse_terminal_output(*request.output, "PNG");
  if (request.stream != "-") return replace_extension(request.stream, ".preview.png");
  if (isatty(STDOUT_FILENO)) throw bad_input("the stream comes from standard input: say where the PNG goes with -o");
  return "-";
}

// Feeds the stream to the printer a block at a time; the stream is never held whole. Returns the
// bytes fed.
std::uint64_t feed(const std::string& path, printers::VirtualPrinter& printer) {
  const bool from_stdin = path == "-";
  const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw bad_input(fmt::format("{}: {}", path, std::strerror(errno)));
  std::vector<std::uint8_t> block(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      if (!from_stdin) ::close(fd);
      throw bad_input(fmt::format("{}: {}", path, std::strerror(error)));
    }
    if (got == 0) break;
    printer.write(block.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  if (!from_stdin) ::close(fd);
  return total;
}

}  // namespace

int preview(const PreviewRequest& request) {
  const JobOptions& options = request.options;
  refuse_output_over_input(preview_path(request), request.stream, "stream");
  const PrinterPage printer_page = describe_printer_page(request.module, options);
  auto printer = printers::make_virtual_printer(printer_page.module, printer_page.setup);
  if (!printer) throw bad_input("no virtual printer knows the stream of " + printer_page.module);
  if (request.stream != "-" && ::access(request.stream.c_str(), R_OK) != 0)
    throw bad_input(fmt::format("{}: {}", request.stream, std::strerror(errno)));

  OutputFile file(preview_path(request));
  const std::string stream_name = request.stream == "-" ? "standard input" : request.stream;
  if (feed(request.stream, *printer) == 0) throw bad_input(stream_name + ": the stream is empty: no page to show");
  const printers::Page page = printer->finish();
  // What the printer took but the paper could not show in full: worth knowing, not a failure.
  if (!options.quiet)
    for (const auto& warning : printer->warnings())
      fmt::print(stderr, "printhost: {}: at byte {}: {}\n", stream_name, warning.offset, warning.message);
  // A stream the printer cannot read shows nothing true: the page before the fault is no preview.
  if (const auto& error = printer->error())
    throw bad_input(fmt::format("{}: protocol error at byte {}: {}; no preview written", stream_name, error->offset,
                                error->message));
  if (page.width < 1 || page.height < 1) throw HostError(exit_status::job_failed, "the printer produced no page");
  if (names_a_pdf(file.path())) write_pdf_pages({page}, file); else write_page_png(page, file);
  if (!options.quiet)
    fmt::print(stderr, "printhost: page of {} x {} dots at {} x {} dpi to {}\n", page.width, page.height, page.x_resolution,
               page.y_resolution, file.shown());
  return exit_status::ok;
}

}  // namespace host
