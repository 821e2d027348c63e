/*
 * Gathers stream output in a fixed buffer and writes it to a descriptor when the buffer fills, on
 * a flush, or ahead of a large block. The first write error sticks, and drain then writes nothing
 * more.
 */
#include "host/output/fd_stream.h"

#include <unistd.h>

#include <cerrno>

namespace host {

FdStreamBuffer::FdStreamBuffer(int fd, std::size_t size) : fd_(fd), buffer_(size) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool FdStreamBuffer::drain(const char* data, std::size_t count) {
  while (count > 0 && error_ == 0) {
    const ssize_t wrote = ::write(fd_, data, count);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    data += wrote;
    count -= static_cast<std::size_t>(wrote);
  }
  return error_ == 0;
}

FdStreamBuffer::int_type FdStreamBuffer::overflow(int_type c) {
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int FdStreamBuffer::sync() {
  const bool ok = drain(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // The buffer is emptied even after a failed write, so those bytes are dropped.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok ? 0 : -1;
}

std::streamsize FdStreamBuffer::xsputn(const char* data, std::streamsize count) {
  if (count >= static_cast<std::streamsize>(buffer_.size())) {
    // Buffered bytes go out first to keep the order; a block at least as large as the buffer then
    // bypasses it.
    if (sync() != 0 || !drain(data, static_cast<std::size_t>(count))) return 0;
    return count;
  }
  return std::streambuf::xsputn(data, count);
}

}  // namespace host
