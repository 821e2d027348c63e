/*
 * Copies a stream into a virtual printer in blocks of up to 64 KiB and hands over finished pages
 * between blocks.
 */
#include "host/commands/stream_feed.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/host_error.h"

namespace host {

std::uint64_t feed_stream(const std::string& path, printers::VirtualPrinter& printer,
                          const std::function<void(printers::Page)>& page_done) {
  const bool from_stdin = path == "-";
  const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw bad_input(fmt::format("{}: {}", path, std::strerror(errno)));
  // Closes the descriptor on every way out, including an exception from the printer or
  // `page_done`, but leaves standard input open.
  struct Closer {
    int fd;
    bool owned;
    ~Closer() {
      if (owned) ::close(fd);
    }
  } closer{fd, !from_stdin};
  std::vector<std::uint8_t> block(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw bad_input(fmt::format("{}: {}", path, std::strerror(errno)));
    if (got == 0) break;
    printer.write(block.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
    // One block can finish several pages, so they are drained until none is left. After a printer
    // fault no more pages are taken, though reading goes on and the total still counts those
    // bytes.
    while (!printer.error())
      if (auto page = printer.take_page())
        page_done(std::move(*page));
      else
        break;
  }
  return total;
}

}  // namespace host
