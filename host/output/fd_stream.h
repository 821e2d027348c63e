#pragma once
// An output stream over an open file descriptor, buffered; the stream's state goes bad when a
// write fails, with the error kept for the message.
#include <ostream>
#include <streambuf>
#include <vector>

namespace host {

class FdStreamBuffer final : public std::streambuf {
 public:
  explicit FdStreamBuffer(int fd, std::size_t size = 1 << 16);
  ~FdStreamBuffer() override { sync(); }
  int error() const { return error_; }  // errno of the first failed write, or 0

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* data, std::streamsize count) override;

 private:
  bool drain(const char* data, std::size_t count);

  int fd_;
  int error_ = 0;
  std::vector<char> buffer_;
};

class FdOutputStream final : public std::ostream {
 public:
  explicit FdOutputStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }
  int error() const { return buffer_.error(); }

 private:
  FdStreamBuffer buffer_;
};

}  // namespace host
