// Between raster lines the stream may hold a pass end or the end of the job; a line never says
// that it begins. Bytes that start like a command are held until they show what they are: if they
// part from every command, they were the first bytes of a raster line after all. The end of the
// job is taken as such only when nothing follows it, or in a sequence of jobs when the next job's
// first page header follows it.
#include "printers/separation/orvane_printer.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "printers/ink_printer.h"

namespace printers {
namespace {

constexpr std::array<std::uint8_t, 5> kHeaderStart = {0x9B, 0x50, 0x00, 0x04, 0x00};
constexpr std::size_t kHeaderBytes = 8;  // the start, length, flags, 00
constexpr std::array<std::uint8_t, 4> kPassEnd = {0x9B, 0x57, 0x00, 0x00};
constexpr std::uint8_t kJobEnd = 0x04;
constexpr std::uint8_t kKnownFlags = 0x2F;  // ink in bits 0-1, first pass 0x04, later 0x08, last 0x20
constexpr std::uint8_t kFirstPass = 0x04;

// The ink in bits 0-1 of the pass flags.
constexpr Ink ink_of_flags(std::uint8_t flags) {
  constexpr Ink inks[] = {Ink::black, Ink::cyan, Ink::magenta, Ink::yellow};
  return inks[flags & 3];
}

class OrvanePrinter final : public InkPrinter {
 public:
  explicit OrvanePrinter(const PageSetup& setup)
      : InkPrinter(setup, std::max(setup.page_width, 1)),
        line_bytes_(static_cast<std::size_t>((std::max(setup.page_width, 0) + 15) / 16 * 2)) {
    if (line_bytes_ == 0) fail(0, "no paper width: the printer cannot tell where a raster line ends");
  }

  Page finish() override {
    // Bytes held after 04 that did not turn out to be the next job's were a line.
    if (state_ == State::ended && after_end_size_ > 0 && !next_job_begins()) end_code_began_a_line(nullptr, 0);
    // The 04 is the job's end only once nothing after it made it a raster line's first byte.
    if (state_ == State::ended && tracing()) report(held_offset_ + 1, "end of job");
    if (state_ == State::data)
      fail(offset_, "stream ended inside the raster line begun at offset " + std::to_string(line_offset_));
    else if (state_ == State::header && held_size_ > 0)
      fail(offset_, "stream ended inside the page header begun at offset " + std::to_string(held_offset_));
    else if (state_ == State::between && held_size_ > 0)
      fail(offset_, "stream ended inside the pass end begun at offset " + std::to_string(held_offset_));
    else if (state_ != State::ended)
      fail(offset_, "stream ended without the end of job code 0x04");
    return render();
  }

 private:
  enum class State { header, between, data, ended };

  bool in_data() const override { return state_ == State::data; }

  void step(std::uint8_t b) override {
    switch (state_) {
      case State::header: return header_byte(b);
      case State::between: return between_byte(b);
      case State::ended: {
        // In a sequence of jobs, a page header with the first pass's flag right after 04 is the
        // next job's: the bytes are held until they show it.
        if (in_sequence() && begins_a_job(b)) return;
        // More after 04: the 04 began a raster line.
        return end_code_began_a_line(&b, 1);  // b is the stream's next byte: n is 1 at most
      }
      case State::data: return;  // taken in runs by take_data
    }
  }

  // Holds `b` while the bytes after the end code read as the start of a first pass's page
  // header; true while they do, and at its last byte, where the next job begins.
  bool begins_a_job(std::uint8_t b) {
    const std::size_t i = after_end_size_;
    const bool fits = i < kHeaderStart.size() ? b == kHeaderStart[i]
                      : i == 5            ? true
                      : i == 6            ? (b & ~kKnownFlags) == 0 && (b & kFirstPass) != 0
                                          : b == 0x00;
    if (!fits) return false;
    if (i + 1 == kHeaderBytes) return next_job();
    after_end_[after_end_size_++] = b;
    return true;
  }

  std::vector<std::uint8_t> taken_from_next_job() const override {
    return {after_end_.begin(), after_end_.begin() + static_cast<long>(after_end_size_)};
  }

  // The 04 was a raster line's first byte after all, and so are the bytes held after it and
  // `more`: each read again at its own offset, as if never held.
  void end_code_began_a_line(const std::uint8_t* more, std::size_t n) {
    const std::size_t at = held_offset_, now = offset_;
    held_size_ = 0;
    std::array<std::uint8_t, kHeaderBytes + 1> bytes{};
    std::size_t count = 0;
    for (std::size_t k = 0; k < after_end_size_; ++k) bytes[count++] = after_end_[k];
    if (n) bytes[count++] = *more;
    after_end_size_ = 0;
    begin_line(at);
    line_data(&kJobEnd, 1);
    for (std::size_t k = 0; k < count && !error_; ++k) {
      offset_ = at + 1 + k;
      if (state_ == State::data)
        line_data(&bytes[k], 1);
      else
        step(bytes[k]);
    }
    offset_ = now;
  }

  void header_byte(std::uint8_t b) {
    if (held_size_ == 0) held_offset_ = offset_;
    const std::size_t i = held_size_;
    held_[held_size_++] = b;
    if (i < kHeaderStart.size() && b != kHeaderStart[i])
      return fail(offset_, "byte " + hex_byte(b) + " where the page header begun at offset " +
                               std::to_string(held_offset_) + " has " + hex_byte(kHeaderStart[i]));
    if (i == 6 && (b & ~kKnownFlags) != 0) return fail(offset_, "unknown pass flags " + hex_byte(b));
    if (i == 7 && b != 0x00)
      return fail(offset_, "byte " + hex_byte(b) + " where the page header begun at offset " +
                               std::to_string(held_offset_) + " ends with 0x00");
    if (held_size_ < kHeaderBytes) return;
    if (passes_ == 4) return fail(held_offset_, "a fifth pass: the printer takes at most four");
    ink_ = ink_of_flags(held_[6]);
    ++passes_;
    row_ = 0;
    held_size_ = 0;
    if (tracing())
      report(held_offset_ + kHeaderBytes, "page header: pass " + std::to_string(passes_) + " (" + ink_name(ink_) +
                                              ") begins at row 0");
    state_ = State::between;
  }

  void between_byte(std::uint8_t b) {
    if (held_size_ == 0) {
      held_offset_ = offset_;
      if (b == kJobEnd) {
        state_ = State::ended;
        return;
      }
    }
    held_[held_size_++] = b;
    if (held_[held_size_ - 1] == kPassEnd[held_size_ - 1]) {
      if (held_size_ < kPassEnd.size()) return;
      held_size_ = 0;
      if (tracing()) report(held_offset_ + kPassEnd.size(), "end of pass " + std::to_string(passes_) + " after " + std::to_string(row_) + " rows");
      state_ = State::header;
      return;
    }
    // Not a pass end: the bytes held begin a raster line.
    const std::size_t n = held_size_;
    held_size_ = 0;
    begin_line(held_offset_);
    line_data(held_.data(), n);
  }

  void begin_line(std::size_t at) {
    line_offset_ = at;
    done_ = 0;
    state_ = State::data;
  }

  // Places dots of the current line; ends the line once it has all its bytes.
  // Held bytes that run past a line (on a very narrow page) go on as the stream after it.
  void line_data(const std::uint8_t* data, std::size_t n) {
    const std::size_t take = std::min(n, line_bytes_ - done_);
    place(ink_, row_, static_cast<int>(done_ * 8), DotRun{data, take * 8, BitOrder::msb_first}, line_offset_);
    done_ += take;
    if (done_ == line_bytes_) {
      if (tracing())
        report_marked(line_offset_ + line_bytes_, "raster line: row " + std::to_string(row_) + " (" + ink_name(ink_) +
                                                      "), " + byte_count(line_bytes_));
      ++row_;
      state_ = State::between;
    }
    for (std::size_t i = take; i < n; ++i) step(data[i]);
  }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    const std::size_t n = std::min(available, line_bytes_ - done_);
    offset_ += n;
    line_data(data, n);
    return n;
  }

  const std::size_t line_bytes_;
  State state_ = State::header;
  std::array<std::uint8_t, kHeaderBytes> held_{};
  std::size_t held_size_ = 0;
  std::size_t held_offset_ = 0;
  std::array<std::uint8_t, kHeaderBytes> after_end_{};  // bytes after 04 that may begin the next job
  std::size_t after_end_size_ = 0;
  std::size_t line_offset_ = 0;
  std::size_t done_ = 0;
  Ink ink_ = Ink::black;
  int passes_ = 0;
  int row_ = 0;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_orvane_printer(const PageSetup& setup) { return std::make_unique<OrvanePrinter>(setup); }

}  // namespace printers
