// One decoder for every separation framing. Between raster lines the stream carries commands
// (page start, pass switch, line header, end of page), matched byte by byte; inside a line only
// data, so a data byte that looks like a command is never taken for one.
#include "printers/separation/separation_printer.h"

#include <algorithm>
#include <array>
#include <string>

#include "printers/ink_printer.h"

namespace printers {
namespace {

// The inks of a job's passes, in pass order, then the inks no pass of the job uses.
struct PassInks {
  int count;
  std::array<Ink, ink_count> inks;
};
constexpr PassInks pass_inks[] = {
    {1, {Ink::black, Ink::cyan, Ink::magenta, Ink::yellow}},
    {3, {Ink::yellow, Ink::magenta, Ink::cyan, Ink::black}},
    {4, {Ink::yellow, Ink::magenta, Ink::cyan, Ink::black}},
};
constexpr int max_passes = 4;

const PassInks* find_pass_inks(int count) {
  for (const auto& p : pass_inks)
    if (p.count == count) return &p;
  return nullptr;
}

std::string pass_count_error(int count) {
  return "a job of " + std::to_string(count) + " passes: the printer takes 1, 3 or 4";
}

// The paper is at least as wide as a fixed-length device line: the 1600-dot page of one device
// lies on its 1728-dot line, centred by the driver's padding.
int paper_width(const SeparationFraming& framing, const PageSetup& setup) {
  return std::max(setup.page_width, framing.device_line_bytes * 8);
}

class SeparationPrinter final : public InkPrinter {
 public:
  SeparationPrinter(const SeparationFraming& framing, const PageSetup& setup)
      : InkPrinter(setup, paper_width(framing, setup)),
        framing_(framing),
        max_line_bytes_(framing.device_line_bytes ? framing.device_line_bytes
                                                  : (std::max(setup.page_width, 0) + 7) / 8),
        page_started_(framing.page_start.empty()) {
    if (setup.pass_count == 0) return;  // the stream tells: the passes it holds
    inks_ = find_pass_inks(setup.pass_count);
    if (!inks_) fail(0, pass_count_error(setup.pass_count));
  }

  Page finish() override {
    if (state_ == State::command && pending_size_)
      fail(offset_, "stream ended inside the command begun at offset " + std::to_string(pending_offset_));
    else if (state_ != State::command && state_ != State::ended)
      fail(offset_, "stream ended inside the raster line begun at offset " + std::to_string(line_offset_));
    else if (state_ != State::ended)
      fail(offset_, "stream ended without the end of page code");
    if (!inks_) {
      // Pass k went to plane k; now that the stream has shown how many passes there are, each
      // plane takes the ink of its pass.
      inks_ = find_pass_inks(pass_ + 1);
      if (!inks_) {
        fail(offset_, pass_count_error(pass_ + 1));
        inks_ = &pass_inks[2];
      }
      page_.relabel(inks_->inks);
    }
    return render();
  }

 private:
  enum class State { command, count, data, line_end, ended };
  enum class Match { none, partial, full };

  bool in_data() const override { return state_ == State::data; }

  void step(std::uint8_t b) override {
    switch (state_) {
      case State::command:
        if (pending_size_ == 0) pending_offset_ = offset_;
        pending_[pending_size_++] = b;
        return match_pending();
      case State::count:
        if (count_bytes_++ == 0) {
          remaining_ = b;
          return;
        }
        remaining_ |= static_cast<std::size_t>(b) << 8;
        return begin_line_data(offset_ - 1);
      case State::data:
        return;  // taken in runs by take_data
      case State::line_end:
        if (b != framing_.line_end.bytes[line_end_matched_])
          return fail(offset_, "byte " + hex_byte(b) + " where the raster line begun at offset " +
                                   std::to_string(line_offset_) + " should end with " +
                                   hex_byte(framing_.line_end.bytes[line_end_matched_]));
        if (++line_end_matched_ == framing_.line_end.size) end_line(offset_ + 1);
        return;
      case State::ended:
        if (begins_page(b) && next_job()) return;
        return fail(offset_, "byte " + hex_byte(b) + " after the end of the page");
    }
  }

  // Whether `b` can be the first byte of a page: its page start, or in a framing that has none the
  // line header or pass switch that opens the page.
  bool begins_page(std::uint8_t b) const {
    if (!framing_.page_start.empty()) return match(framing_.page_start, &b, 1) != Match::none;
    return match(framing_.line_header, &b, 1) != Match::none || match(framing_.pass_switch, &b, 1) != Match::none;
  }

  static Match match(const Command& c, const std::uint8_t* bytes, int size) {
    if (c.empty() || size > c.size || !std::equal(bytes, bytes + size, c.bytes.begin())) return Match::none;
    return size == c.size ? Match::full : Match::partial;
  }

  void match_pending() {
    const Command* codes[] = {&framing_.line_header, &framing_.pass_switch, &framing_.page_start, &framing_.page_end};
    while (pending_size_ > 0) {
      bool partial = false;
      for (const Command* c : codes) {
        const Match m = match(*c, pending_.data(), pending_size_);
        if (m == Match::full) {
          const std::size_t at = pending_offset_;
          pending_size_ = 0;
          return execute(*c, at);
        }
        partial = partial || m == Match::partial;
      }
      if (partial) return;
      if (!take_overflow_byte()) {
        std::string message = "byte " + hex_byte(pending_[0]) + " where a command was expected";
        if (after_line_) message += " (after the raster line begun at offset " + std::to_string(line_offset_) + ")";
        return fail(pending_offset_, message);
      }
    }
  }

  // A driver whose picture is one dot wider than the page sends one byte more than a fixed-length
  // line. The printer takes the byte right after such a line as the line's last, past the paper's
  // edge, as long as it cannot begin a command.
  bool take_overflow_byte() {
    if (!after_line_ || framing_.device_line_bytes == 0) return false;
    after_line_ = false;
    if (!warned_overflow_) {
      warned_overflow_ = true;
      warn(pending_offset_, "raster line begun at offset " + std::to_string(line_offset_) + " is one byte longer than the " +
                                std::to_string(framing_.device_line_bytes) + "-byte device line");
    }
    place(ink(), row_ - 1, framing_.device_line_bytes * 8, DotRun{pending_.data(), 8, framing_.bit_order},
          pending_offset_);
    if (tracing()) report_marked(pending_offset_ + 1, "one byte past the device line, the last of raster row " + std::to_string(row_ - 1));
    std::copy(pending_.begin() + 1, pending_.begin() + pending_size_, pending_.begin());
    --pending_size_;
    ++pending_offset_;
    return true;
  }

  void execute(const Command& c, std::size_t at) {
    after_line_ = false;
    if (&c == &framing_.page_start) {
      if (page_started_) return fail(at, "a second page start");
      page_started_ = true;
      if (tracing()) report(offset_ + 1, "page start");
      return;
    }
    if (!page_started_) return fail(at, "command before the page start " + hex_byte(framing_.page_start.bytes[0]));
    if (&c == &framing_.line_header) {
      line_offset_ = at;
      if (framing_.device_line_bytes) {
        remaining_ = static_cast<std::size_t>(framing_.device_line_bytes);
        return begin_line_data(at);
      }
      count_bytes_ = 0;
      state_ = State::count;
    } else if (&c == &framing_.pass_switch) {
      if (inks_ && pass_ + 1 >= inks_->count)
        return fail(at, "pass switch to pass " + std::to_string(pass_ + 2) + " of a " + std::to_string(inks_->count) +
                            "-pass job");
      if (pass_ + 1 >= max_passes)
        return fail(at, "pass switch to pass " + std::to_string(pass_ + 2) + ": the printer takes at most " +
                            std::to_string(max_passes));
      ++pass_;
      row_ = 0;
      if (tracing())
        report(offset_ + 1, "pass switch: pass " + std::to_string(pass_ + 1) +
                                (inks_ ? std::string(" (") + ink_name(ink()) + ")" : std::string()) + " begins at row 0");
    } else {
      state_ = State::ended;
      if (tracing()) report(offset_ + 1, "end of page");
    }
  }

  void begin_line_data(std::size_t count_offset) {
    if (remaining_ > static_cast<std::size_t>(max_line_bytes_) + 1)
      return fail(count_offset, "raster line of " + std::to_string(remaining_) + " bytes is wider than the paper (" +
                                    std::to_string(max_line_bytes_) + " bytes)");
    if (remaining_ > static_cast<std::size_t>(max_line_bytes_) && !warned_overflow_) {
      warned_overflow_ = true;
      warn(count_offset, "raster line of " + std::to_string(remaining_) + " bytes is one byte longer than the paper (" +
                             std::to_string(max_line_bytes_) + " bytes)");
    }
    bytes_done_ = 0;
    state_ = State::data;
    if (remaining_ == 0) end_line_data(offset_ + 1);
  }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    const std::size_t n = std::min(available, remaining_);
    place(ink(), row_, static_cast<int>(bytes_done_ * 8), DotRun{data, n * 8, framing_.bit_order}, offset_);
    bytes_done_ += n;
    remaining_ -= n;
    offset_ += n;
    if (remaining_ == 0) end_line_data(offset_);
    return n;
  }

  // `end`: the offset just past the line's last byte read.
  void end_line_data(std::size_t end) {
    if (framing_.line_end.empty()) return end_line(end);
    line_end_matched_ = 0;
    state_ = State::line_end;
  }

  void end_line(std::size_t end) {
    if (tracing())
      report_marked(end, "raster line: row " + std::to_string(row_) + " of pass " + std::to_string(pass_ + 1) +
                             (inks_ ? std::string(" (") + ink_name(ink()) + ")" : std::string()) + ", " +
                             byte_count(bytes_done_));
    ++row_;
    after_line_ = true;
    state_ = State::command;
  }

  // The plane of the current pass: its ink, or plane `pass_` while the stream has yet to tell.
  Ink ink() const { return inks_ ? inks_->inks[pass_] : static_cast<Ink>(pass_); }

  const SeparationFraming& framing_;
  const int max_line_bytes_;
  const PassInks* inks_ = nullptr;
  State state_ = State::command;
  std::array<std::uint8_t, 4> pending_{};  // command bytes matched so far
  int pending_size_ = 0;
  std::size_t pending_offset_ = 0;
  bool page_started_;
  int pass_ = 0;
  int row_ = 0;
  std::size_t line_offset_ = 0;  // where the current or last raster line began
  bool after_line_ = false;      // the last thing read was a whole raster line
  bool warned_overflow_ = false;
  int count_bytes_ = 0;
  int line_end_matched_ = 0;
  std::size_t remaining_ = 0;
  std::size_t bytes_done_ = 0;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_separation_printer(const SeparationFraming& framing, const PageSetup& setup) {
  return std::make_unique<SeparationPrinter>(framing, setup);
}

}  // namespace printers
