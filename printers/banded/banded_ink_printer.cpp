/*
 * Decodes a byte stream of ink blocks and group advances into a page, one dot row of one ink at a
 * time. Command bytes go through step(), a state machine that moves from ESC to the command
 * letter, then to the ink code and the three count digits; the dots that follow go in runs through
 * take_data(), which places them at once. The current group's top row, the line within it and the
 * set of inks already sent for that line carry over from block to block, and advance() resets them
 * for the next group. The command letters, optional space and argument come from a
 * BandedInkStream, so one decoder serves several command sets.
 */
#include "printers/banded/banded_ink_printer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "printers/ink_printer.h"
#include "printers/language/command_start.h"

namespace printers {
namespace {

constexpr int group_lines = 4;
constexpr int max_rows = 1 << 24;  // far past any paper; keeps the row arithmetic in range
// Indexed by (code - 0x30) / 4: codes 0x30-0x33 are black, 0x34-0x37 magenta, 0x38-0x3B yellow and
// 0x3C-0x3F cyan.
constexpr Ink ink_of_code[4] = {Ink::black, Ink::magenta, Ink::yellow, Ink::cyan};

class BandedInkPrinter final : public InkPrinter {
 public:
  BandedInkPrinter(const BandedInkStream& stream, const PageSetup& setup)
      : InkPrinter(setup, setup.page_width, stream.dpi),
        stream_(stream),
        max_block_bytes_(stream.row_bytes ? stream.row_bytes : (std::max(setup.page_width, 0) + 7) / 8),
        block_limit_(stream.row_bytes ? "dot row" : "page"),
        page_rows_(setup.page_height) {}

  // The stream may end only between commands and with no line begun in the group. Blocks sent
  // since the last advance leave line_ at 0 or more, and that is reported as an unprinted group.
  Page finish() override {
    if (state_ != State::command)
      fail(offset_, "stream ended inside an ink block begun at offset " + std::to_string(command_start_.offset()));
    else if (line_ >= 0)
      fail(offset_, std::string("stream ended without the ") + stream_.advance + ": the printer holds the last " +
                        std::to_string(line_ + 1) + " line(s) of the " + stream_.group + " unprinted");
    return render();
  }

 private:
  enum class State { command, escape, advance_argument, ink_code, count_digits, count_space, data };

  bool in_data() const override { return state_ == State::data; }

  void step(std::uint8_t b) override {
    switch (state_) {
      case State::command:
        // The stream has no end of page. A job whose groups fill the paper is done: a command
        // after the group that filled it begins the next job. A job shorter than the paper
        // leaves no mark of its end, and the next one goes on below it, as on the printer.
        if (line_ < 0 && group_top_ >= page_rows_ && page_rows_ > 0 && next_job()) return;
        if (auto refused = command_start_.take(b, offset_)) return fail(offset_, std::move(*refused));
        state_ = State::escape;
        return;
      case State::escape:
        if (b == stream_.block_command) {
          state_ = State::ink_code;
        } else if (b == stream_.advance_command) {
          // With no argument the letter completes the command, so the group advances on this byte;
          // otherwise the advance waits for the argument to match.
          if (stream_.advance_argument) {
            state_ = State::advance_argument;
            return;
          }
          advance();
        } else {
          fail(offset_, "unknown command ESC " + hex_byte(b));
        }
        return;
      case State::advance_argument:
        if (b != stream_.advance_argument)
          return fail(offset_, "byte " + hex_byte(b) + " where the " + stream_.advance + " expects " +
                                   hex_byte(stream_.advance_argument));
        return advance();
      case State::ink_code:
        return take_code(b);
      case State::count_digits:
        if (b < '0' || b > '9') return fail(offset_, "count digit " + hex_byte(b) + " is not an ASCII digit");
        count_ = count_ * 10 + (b - '0');
        if (++digits_ < 3) return;
        // Checked once the third digit is in, so the error points two bytes back, at the first
        // digit. Three digits keep count_ at 999 or less.
        if (count_ > max_block_bytes_)
          return fail(offset_ - 2, "ink block of " + std::to_string(count_) + " bytes is wider than the " +
                                       block_limit_ + " (" + std::to_string(max_block_bytes_) + " bytes)");
        if (stream_.space_after_count) {
          state_ = State::count_space;
          return;
        }
        return start_data();
      case State::count_space:
        if (b != ' ') return fail(offset_, "byte " + hex_byte(b) + " where a space should end the count");
        return start_data();
      case State::data:
        return;  // taken in runs by take_data
    }
  }

  void advance() {
    if (tracing())
      report_marked(offset_ + 1, std::string(stream_.advance) + ": the " + stream_.group + " at rows " +
                                     std::to_string(group_top_) + "-" + std::to_string(group_top_ + group_lines - 1) +
                                     " printed, the paper moves " + std::to_string(group_lines) + " rows");
    group_top_ = std::min(group_top_ + group_lines, max_rows);
    line_ = -1;
    inks_on_line_ = 0;
    state_ = State::command;
  }

  void start_data() {
    remaining_ = count_;
    bytes_done_ = 0;
    // A count of 000 has no data to wait for: the block ends here and the next byte is read as a
    // command. Its line and ink still count as sent.
    state_ = remaining_ ? State::data : State::command;
    // The current byte is not yet counted in offset_, hence the + 1; take_data() has already moved
    // offset_ past the data when it reports.
    if (!remaining_ && tracing()) report_block(offset_ + 1);
  }

  void report_block(std::size_t end) {
    report_marked(end, std::string("ink block: ") + ink_name(ink_of_code[ink_]) + " of line " + std::to_string(line_) + " of the " +
                           stream_.group + " (row " + std::to_string(group_top_ + line_) + "), " +
                           byte_count(count_));
  }

  void take_code(std::uint8_t code) {
    if (code < 0x30 || code > 0x3F)
      return fail(offset_, "ink block code " + hex_byte(code) + " is outside 0x30-0x3F");
    const int line = (code - 0x30) % group_lines;
    const int ink = (code - 0x30) / group_lines;
    if (line == line_ + 1) {
      line_ = line;
      inks_on_line_ = 0;
    } else if (line != line_) {
      const std::string expected = line_ < 0 ? std::string("line 0 of a new ") + stream_.group
                                             : "line " + std::to_string(line_) + " or " + std::to_string(line_ + 1);
      return fail(offset_, "ink block code " + hex_byte(code) + " is for line " + std::to_string(line) + " of the " +
                               stream_.group + " where " + expected + " was due");
    }
    // The inks of a line may come in any order, but each only once.
    if (inks_on_line_ & (1u << ink))
      return fail(offset_, "ink " + std::to_string(ink) + " sent twice for line " + std::to_string(line) + " of the " +
                               stream_.group);
    inks_on_line_ |= 1u << ink;
    ink_ = ink;
    count_ = 0;
    digits_ = 0;
    state_ = State::count_digits;
  }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    const std::size_t n = std::min<std::size_t>(available, static_cast<std::size_t>(remaining_));
    // A block may arrive in pieces: if 128 bytes come as 100 and then 28, the second run starts at
    // dot 800. The run is placed before the counters and offset_ move, since its position is taken
    // from them.
    place(ink_of_code[ink_], group_top_ + line_, bytes_done_ * 8, DotRun{data, n * 8}, offset_);
    bytes_done_ += static_cast<int>(n);
    remaining_ -= static_cast<int>(n);
    offset_ += n;
    if (remaining_ == 0) {
      state_ = State::command;
      if (tracing()) report_block(offset_);
    }
    return n;
  }

  const BandedInkStream& stream_;
  // With row_bytes 0 this is the page width rounded up to whole bytes: 1021 dots give 128. A
  // negative width counts as 0.
  const int max_block_bytes_;
  const char* const block_limit_;
  const int page_rows_;  // the paper's length in dot rows
  State state_ = State::command;
  CommandStart command_start_;  // the ESC of the command in progress
  int group_top_ = 0;               // page row of line 0 of the current group
  int line_ = -1;                   // line of the group the last block went to; -1 before the first
  unsigned inks_on_line_ = 0;       // inks already sent for that line, one bit each
  int ink_ = 0;
  int digits_ = 0;
  int count_ = 0;
  // While data is being read, remaining_ + bytes_done_ equals count_.
  int remaining_ = 0;
  int bytes_done_ = 0;
};

}  // namespace

// The printer keeps a reference to `stream`, not a copy, so the description must outlive it.
std::unique_ptr<VirtualPrinter> make_banded_ink_printer(const BandedInkStream& stream, const PageSetup& setup) {
  return std::make_unique<BandedInkPrinter>(stream, setup);
}

}  // namespace printers
