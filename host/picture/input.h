#pragma once
// The bytes of a picture file as its reader asks for them: in order through a small buffer,
// never the whole file at once and never mapped (a file that shrinks while it is read is only a
// short file). Formats that need to jump about (TIFF) read at offsets; input that cannot seek (a
// pipe) is first copied to an unnamed temporary file for them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

class Input {
 public:
  // Bytes already in memory.
  explicit Input(std::span<const std::uint8_t> bytes);
  // An open descriptor, not owned. `cancel`, when set, makes a read that waits give up.
  explicit Input(int fd, const std::atomic<bool>* cancel = nullptr);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The next `count` bytes without taking them (fewer at the end of the input).
  std::span<const std::uint8_t> peek(std::size_t count);
  // Takes up to `count` bytes into `out`; fewer only at the end of the input.
  std::size_t read(void* out, std::size_t count);
  // One byte, or -1 at the end.
  int get() {
    if (at_ == end_ && !fill()) return -1;
    return data_[at_++];
  }

  // Random access from the start of the input, for readers that need it. The first call on
  // input that cannot seek copies the rest of it to a temporary file.
  std::uint64_t size();
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t count);

 private:
  bool fill();
  std::size_t read_fd(int fd, void* out, std::size_t count);
  void make_seekable();

  std::span<const std::uint8_t> memory_;
  bool in_memory_ = false;
  int fd_ = -1;
  int spool_ = -1;  // the temporary copy of input that cannot seek
  bool seekable_ = false;
  const std::atomic<bool>* cancel_ = nullptr;
  std::uint64_t taken_ = 0;  // bytes of the input before buffer_[0]
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* data_ = nullptr;  // the buffer, or the bytes in memory
  std::size_t at_ = 0, end_ = 0;
};

}  // namespace host
