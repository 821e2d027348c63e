#pragma once
// Where printer bytes go once a device has taken them: a capture for tests, a counter for
// benchmarks, a buffered file, or a virtual printer that decodes the stream as it arrives.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes `count` bytes in stream order. Called with blocks, never once per byte.
  virtual void write(const std::uint8_t* data, std::size_t count) = 0;
  // End of the stream so far: push out anything held back.
  virtual void flush() {}
};

// Keeps every byte, for tests.
class CaptureSink final : public ByteSink {
 public:
  void write(const std::uint8_t* data, std::size_t count) override { bytes.insert(bytes.end(), data, data + count); }
  std::vector<std::uint8_t> bytes;
};

// Counts bytes and throws them away, for benchmarks.
class CountingSink final : public ByteSink {
 public:
  void write(const std::uint8_t*, std::size_t count) override { total += count; }
  std::uint64_t total = 0;
};

// Sends every block to two sinks.
class TeeSink final : public ByteSink {
 public:
  TeeSink(ByteSink& first, ByteSink& second) : first_(first), second_(second) {}
  void write(const std::uint8_t* data, std::size_t count) override {
    first_.write(data, count);
    second_.write(data, count);
  }
  void flush() override {
    first_.flush();
    second_.flush();
  }

 private:
  ByteSink& first_;
  ByteSink& second_;
};

}  // namespace platform
