#pragma once
// Printer bytes into a file or a printer device (/dev/usb/lp0, /dev/lp0), in blocks.
//
// A sink is written from inside a module call, where nothing may throw: a failed write is kept
// as an error for the host to report, and the bytes after it are dropped.
#include <cstdint>
#include <string>

#include "platform/byte_sink.h"

namespace platform {

class FileSink final : public ByteSink {
 public:
  // Takes an open descriptor; `name` is how errors call it. The descriptor is not closed.
  FileSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  void write(const std::uint8_t* data, std::size_t count) override;
  void flush() override {}

  bool failed() const { return !error_.empty(); }
  // "cannot write NAME: reason", or empty.
  const std::string& error() const { return error_; }
  std::uint64_t written() const { return written_; }

 private:
  int fd_;
  std::string name_;
  std::string error_;
  std::uint64_t written_ = 0;
};

}  // namespace platform
