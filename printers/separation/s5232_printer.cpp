// Command stream of the 300 dpi separation printer with left-aligned counted lines:
//   ESC '4' n-high n-low 0x81 data   one raster line of n bytes from the left edge, bit 7 of the
//                                    first byte the leftmost dot; the paper moves one line
//   ESC 03                           end of the ink's pass: the paper goes back to the top; after
//                                    the last ink, end of the page
// The inks follow the job's pass count: 1 black; 3 yellow, magenta, cyan; 4 the same and black.
// Where the setup gives no pass count, the stream tells: pass k goes to plane k until the end.
#include "printers/separation/s5232_printer.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "printers/ink_printer.h"
#include "printers/language/command_start.h"

namespace printers {
namespace {

constexpr std::uint8_t line_code = 0x34;
constexpr std::uint8_t pass_end_code = 0x03;
constexpr std::uint8_t header_end_byte = 0x81;

constexpr int max_passes = 4;
// The inks of a job's passes in pass order, then the inks no pass of the job uses.
constexpr std::array<Ink, ink_count> inks_of_1{Ink::black, Ink::cyan, Ink::magenta, Ink::yellow};
constexpr std::array<Ink, ink_count> inks_of_3{Ink::yellow, Ink::magenta, Ink::cyan, Ink::black};
constexpr std::array<Ink, ink_count> inks_of_4{Ink::yellow, Ink::magenta, Ink::cyan, Ink::black};

const std::array<Ink, ink_count>* inks_of(int passes) {
  return passes == 1 ? &inks_of_1 : passes == 3 ? &inks_of_3 : passes == 4 ? &inks_of_4 : nullptr;
}
std::string passes_error(int passes) { return "a job of " + std::to_string(passes) + " passes: the printer takes 1, 3 or 4"; }

class S5232Printer final : public InkPrinter {
 public:
  explicit S5232Printer(const PageSetup& setup)
      : InkPrinter(setup, setup.page_width), max_line_bytes_((std::max(setup.page_width, 0) + 7) / 8),
        passes_(setup.pass_count ? setup.pass_count : max_passes), inks_(setup.pass_count ? inks_of(setup.pass_count) : nullptr) {
    if (setup.pass_count && !inks_) fail(0, passes_error(setup.pass_count));
  }

  Page finish() override {
    if (state_ == State::data)
      fail(offset_, "stream ended inside the raster line begun at offset " + std::to_string(command_start_.offset()));
    else if (state_ != State::command)
      fail(offset_, "stream ended inside the command begun at offset " + std::to_string(command_start_.offset()));
    else if (inks_ && pass_ < passes_ && row_ > 0)
      fail(offset_, "stream ended without ESC 03 closing pass " + std::to_string(pass_ + 1) + " of " +
                        std::to_string(passes_));
    else if (inks_ && pass_ < passes_)
      // An abandoned job: its end of job closed the pass it was in, and the printer stops there.
      warn(offset_, "the job ended after pass " + std::to_string(pass_) + " of " + std::to_string(passes_));
    else if (!inks_ && row_ > 0)
      fail(offset_, "stream ended without ESC 03 closing pass " + std::to_string(pass_ + 1));
    if (!inks_) {
      // The stream has shown the passes: each plane takes the ink of its pass.
      const auto* inks = inks_of(pass_);
      if (!inks) {
        fail(offset_, passes_error(pass_));
        inks = &inks_of_3;
      }
      page_.relabel(*inks);
    }
    return render();
  }

 private:
  enum class State { command, escape, count_high, count_low, header_end, data };

  bool in_data() const override { return state_ == State::data; }

  void step(std::uint8_t b) override {
    switch (state_) {
      case State::command:
        // After the job's last pass (four when the setup does not say), a command begins the next job.
        if (pass_ >= passes_ && b == 0x1B && next_job()) return;
        if (pass_ >= passes_) return fail(offset_, "byte " + hex_byte(b) + " after the last pass ended");
        if (auto refused = command_start_.take(b, offset_)) return fail(offset_, std::move(*refused));
        state_ = State::escape;
        return;
      case State::escape:
        if (b == line_code) {
          state_ = State::count_high;
        } else if (b == pass_end_code) {
          if (tracing())
            report(offset_ + 1, "end of pass " + std::to_string(pass_ + 1) + " after " + std::to_string(row_) + " rows");
          ++pass_;
          row_ = 0;
          state_ = State::command;
        } else {
          fail(offset_, "unknown command ESC " + hex_byte(b));
        }
        return;
      case State::count_high:
        remaining_ = static_cast<std::size_t>(b) << 8;
        state_ = State::count_low;
        return;
      case State::count_low:
        remaining_ |= b;
        if (remaining_ > static_cast<std::size_t>(max_line_bytes_) + 1)
          return fail(offset_ - 1, "raster line of " + std::to_string(remaining_) + " bytes is wider than the paper (" +
                                       std::to_string(max_line_bytes_) + " bytes)");
        state_ = State::header_end;
        return;
      case State::header_end:
        if (b != header_end_byte)
          return fail(offset_, "byte " + hex_byte(b) + " where the raster line header ends with 0x81");
        bytes_done_ = 0;
        state_ = State::data;
        if (remaining_ == 0) end_line(offset_ + 1);
        return;
      case State::data:
        return;  // taken in runs by take_data
    }
  }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    const std::size_t n = std::min(available, remaining_);
    const Ink ink = inks_ ? (*inks_)[static_cast<std::size_t>(pass_)] : static_cast<Ink>(pass_);
    if (!place(ink, row_, static_cast<int>(bytes_done_ * 8), DotRun{data, n * 8, BitOrder::msb_first}, offset_))
      return n;
    bytes_done_ += n;
    remaining_ -= n;
    offset_ += n;
    if (remaining_ == 0) end_line(offset_);
    return n;
  }

  // `end`: the offset just past the line's last byte.
  void end_line(std::size_t end) {
    if (tracing())
      report_marked(end, "raster line: row " + std::to_string(row_) + " of pass " + std::to_string(pass_ + 1) +
                             (inks_ ? std::string(" (") + ink_name((*inks_)[static_cast<std::size_t>(pass_)]) + ")"
                                    : std::string()) +
                             ", " + byte_count(bytes_done_));
    ++row_;
    state_ = State::command;
  }

  const int max_line_bytes_;
  const int passes_;                          // the most the stream may hold
  const std::array<Ink, ink_count>* inks_;    // nullptr: the stream tells
  State state_ = State::command;
  CommandStart command_start_;
  int pass_ = 0;
  int row_ = 0;
  std::size_t remaining_ = 0;
  std::size_t bytes_done_ = 0;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_s5232_printer(const PageSetup& setup) { return std::make_unique<S5232Printer>(setup); }

}  // namespace printers
