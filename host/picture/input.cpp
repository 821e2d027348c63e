/*
 * Offers one reading interface over a block of memory or a file descriptor. Sequential reading
 * goes through a window in which the bytes from at_ to end_ are still unread, and taken_ counts
 * those that have left the window. Reading by offset works on the memory or the file itself, or on
 * a temporary copy when the descriptor cannot seek. Such a copy can be made only while taken_ is
 * still zero.
 */
#include "host/picture/input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/picture/picture_error.h"

namespace host {
namespace {
constexpr std::size_t buffer_size = std::size_t{64} << 10;
}  // namespace

Input::Input(std::span<const std::uint8_t> bytes)
    : memory_(bytes), in_memory_(true), seekable_(true), data_(bytes.data()), end_(bytes.size()) {}

Input::Input(int fd, const std::atomic<bool>* cancel) : fd_(fd), cancel_(cancel), buffer_(buffer_size) {
  // Points into the buffer, which therefore must not be resized later.
  data_ = buffer_.data();
  struct stat info {};
  seekable_ = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::lseek(fd, 0, SEEK_CUR) >= 0;
}

// Closes just the temporary copy; the descriptor passed in stays with the caller.
Input::~Input() {
  if (spool_ >= 0) ::close(spool_);
}

std::size_t Input::read_fd(int fd, void* out, std::size_t count) {
  for (;;) {
    // With a cancel flag, waiting is done in steps of 50 ms, so that a slow pipe cannot hold up a
    // stop.
    if (cancel_) {
      pollfd p{fd, POLLIN, 0};
      while (::poll(&p, 1, 50) == 0)
        if (cancel_->load()) throw PictureError("reading given up");
    }
    const ssize_t got = ::read(fd, out, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno == EISDIR) throw PictureError("is a directory");
    throw PictureError(std::strerror(errno));
  }
}

bool Input::fill() {
  if (in_memory_) return false;  // the whole span is the buffer
  // Keeps what was not taken yet at the front.
  if (at_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
    taken_ += at_;
    end_ -= at_;
    at_ = 0;
  }
  // A full buffer counts as success though nothing was read, because there are bytes to take.
  if (end_ == buffer_.size()) return true;
  const std::size_t got = read_fd(fd_, buffer_.data() + end_, buffer_.size() - end_);
  end_ += got;
  return got > 0;
}

// Takes nothing, and returns a shorter span at the end of the input. On a descriptor, count must
// stay within buffer_size, as the buffer cannot hold more. The span is good until the next call
// that refills the buffer.
std::span<const std::uint8_t> Input::peek(std::size_t count) {
  while (end_ - at_ < count && fill()) {
  }
  return {data_ + at_, std::min(count, end_ - at_)};
}

std::size_t Input::read(void* out, std::size_t count) {
  auto* to = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < count) {
    if (at_ == end_) {
      // Large reads skip the buffer.
      if (!in_memory_ && count - done >= buffer_.size()) {
        taken_ += end_;
        at_ = end_ = 0;
        const std::size_t got = read_fd(fd_, to + done, count - done);
        if (got == 0) break;
        taken_ += got;
        done += got;
        continue;
      }
      if (!fill()) break;
    }
    const std::size_t n = std::min(count - done, end_ - at_);
    std::memcpy(to + done, data_ + at_, n);
    at_ += n;
    done += n;
  }
  return done;
}

void Input::make_seekable() {
  if (seekable_ || spool_ >= 0) return;
  std::FILE* file = std::tmpfile();
  if (!file) throw PictureError(std::string("cannot make a temporary copy: ") + std::strerror(errno));
  // The file from tmpfile has no lasting name and lives as long as a descriptor is open, so the
  // duplicate keeps it after fclose.
  spool_ = ::dup(::fileno(file));
  std::fclose(file);
  if (spool_ < 0) throw PictureError(std::string("cannot make a temporary copy: ") + std::strerror(errno));
  // What was read already is in the buffer, from the start of the input.
  if (taken_ != 0) throw PictureError("cannot go back in this input");
  std::vector<std::uint8_t> block(buffer_size);
  // Copies from the start of the buffer, not from at_, so that offsets in the copy match those of
  // the input. The loop then drains the descriptor, after which sequential reading has only the
  // buffered bytes left.
  std::size_t have = end_;
  std::memcpy(block.data(), buffer_.data(), have);
  for (;;) {
    if (have > 0 && ::write(spool_, block.data(), have) != static_cast<ssize_t>(have))
      throw PictureError(std::string("cannot make a temporary copy: ") + std::strerror(errno));
    have = read_fd(fd_, block.data(), block.size());
    if (have == 0) break;
  }
}

std::uint64_t Input::size() {
  if (in_memory_) return memory_.size();
  // For a pipe this reads the input to its end, as its size is not known before.
  make_seekable();
  struct stat info {};
  if (::fstat(spool_ >= 0 ? spool_ : fd_, &info) != 0) throw PictureError(std::strerror(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

std::size_t Input::read_at(std::uint64_t offset, void* out, std::size_t count) {
  if (in_memory_) {
    if (offset >= memory_.size()) return 0;
    // Cut at the end: 20 bytes asked at offset 90 of 100 give 10.
    const std::size_t n = std::min<std::uint64_t>(count, memory_.size() - offset);
    std::memcpy(out, memory_.data() + offset, n);
    return n;
  }
  make_seekable();
  const int fd = spool_ >= 0 ? spool_ : fd_;
  std::size_t done = 0;
  while (done < count) {
    // pread leaves the file position alone, so reads by offset do not disturb read() and peek().
    const ssize_t got = ::pread(fd, static_cast<std::uint8_t*>(out) + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw PictureError(std::strerror(errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace host
