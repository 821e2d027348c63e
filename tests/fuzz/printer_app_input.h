#pragma once
// An input of the printer-application fuzzer. The first byte says which path it drives:
//
// Even: a job's attributes. The module (byte, over every module of the build), flags (bit 0
// print-color-mode monochrome, bit 1 card settings asked for), the media-col's size name (a
// string) and size (two 32-bit numbers, hundredths of a millimetre), then vendor attributes as
// name and value strings up to the end.
//
// Odd: one raster page through the page feed. The raster's width and height (16 bits each), the
// module page's width and height (16 bits each), flags (bit 0 three samples, bit 1 the consumer
// pulls rather than reading through the reader, bit 2 the consumer stops early), the line count
// after which an early consumer stops (16 bits), the queue capacity (byte), then steps up to the
// end: push a line at a 16-bit y, push a line at a 32-bit y, push the next lines in order (a
// count byte), finish, abandon, cut short (the raster ended early: no white rest).
//
// A string is a length byte and that many bytes; a length byte of kReference or more names
// instead the vendor option (for a name) or the valid value (for a value) its low bits count to,
// so that mutations reach the model's own names and values. Numbers are little-endian; whatever
// runs past the end of the input reads as zero.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz::printer_app {

constexpr std::uint8_t kReference = 0xF0;

enum class Feed : std::uint8_t { push = 0, push_far = 1, push_next = 2, finish = 3, abandon = 4, cut_short = 5 };
constexpr std::uint8_t kFeedSteps = 6;

namespace flag {
constexpr std::uint8_t monochrome = 1, card = 2;
constexpr std::uint8_t rgb = 1, pull = 2, stop_early = 4;
}  // namespace flag

class InputReader {
 public:
  explicit InputReader(std::span<const std::uint8_t> input) : input_(input) {}
  bool done() const { return at_ >= input_.size(); }
  std::uint8_t byte() { return at_ < input_.size() ? input_[at_++] : 0; }
  std::uint16_t word() {
    const std::uint8_t low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
  }
  std::uint32_t dword() {
    const std::uint16_t low = word();
    return low | static_cast<std::uint32_t>(word()) << 16;
  }
  std::string bytes(std::size_t count) {
    std::string text;
    while (count-- > 0 && !done()) text += static_cast<char>(byte());
    return text;
  }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t at_ = 0;
};

// Writes inputs, for the seed corpus.
struct InputWriter {
  std::vector<std::uint8_t> bytes;
  void byte(std::uint8_t b) { bytes.push_back(b); }
  void word(std::uint16_t w) { bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)}); }
  void dword(std::uint32_t d) {
    word(static_cast<std::uint16_t>(d));
    word(static_cast<std::uint16_t>(d >> 16));
  }
  void text(const std::string& s) {
    byte(static_cast<std::uint8_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void reference(std::uint8_t index) { byte(static_cast<std::uint8_t>(kReference | (index & 0x0F))); }

  void options(std::uint8_t module, std::uint8_t flags, const std::string& medium, std::int32_t width, std::int32_t length) {
    byte(0);
    byte(module);
    byte(flags);
    text(medium);
    dword(static_cast<std::uint32_t>(width));
    dword(static_cast<std::uint32_t>(length));
  }
  void page(std::uint16_t raster_width, std::uint16_t raster_height, std::uint16_t page_width, std::uint16_t page_height,
            std::uint8_t flags, std::uint16_t stop_after, std::uint8_t capacity) {
    byte(1);
    word(raster_width);
    word(raster_height);
    word(page_width);
    word(page_height);
    byte(flags);
    word(stop_after);
    byte(capacity);
  }
  void push(std::uint16_t y) {
    byte(static_cast<std::uint8_t>(Feed::push));
    word(y);
  }
  void push_far(std::uint32_t y) {
    byte(static_cast<std::uint8_t>(Feed::push_far));
    dword(y);
  }
  void push_next(std::uint8_t count) {
    byte(static_cast<std::uint8_t>(Feed::push_next));
    byte(count);
  }
  void step(Feed f) { byte(static_cast<std::uint8_t>(f)); }
};

}  // namespace fuzz::printer_app
