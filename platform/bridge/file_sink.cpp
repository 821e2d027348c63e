/*
 * Writes each block to the descriptor until it is all taken, carrying on after short writes and
 * interrupted calls; the first real error stops this and later writes.
 */
#include "platform/bridge/file_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

void FileSink::write(const std::uint8_t* data, std::size_t count) {
  while (count > 0 && error_.empty()) {
    const ssize_t n = ::write(fd_, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = "cannot write " + name_ + ": " + std::strerror(errno);
      return;
    }
    data += n;
    count -= static_cast<std::size_t>(n);
    written_ += static_cast<std::uint64_t>(n);
  }
}

}  // namespace platform
