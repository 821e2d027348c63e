// The escape-sequence language of the dot-matrix printer, as far as a page of graphics needs it,
// with the text commands taken and set aside:
//   ESC @           reset: 10 characters per inch, margins at the carriage's edges, tabs every
//                   8 characters, line spacing 1/6 inch
//   ESC K/L/Y/Z nL nH d...   n columns of 8 pins at 60, 120, 120 and 240 columns per inch; bit 7
//                            of a column byte is the top pin
//   ESC * m nL nH d...       n columns in mode m (0-7: 60, 120, 120, 240, 80, 72, 90, 144 per inch)
//   ESC ^ m nL nH d...       n columns of 9 pins, two bytes each (the ninth pin in bit 7 of the
//                            second), at 60 (m = 0) or 120 (m = 1) per inch
//   ESC ? c m       ESC c (K, L, Y or Z) prints in mode m from now on
//   ESC A n, ESC 3 n, ESC 0, ESC 1, ESC 2   line spacing n/72, n/216, 1/8, 7/72, 1/6 inch
//   ESC J n, ESC j n   feed the paper n/216 inch forward, backward, now
//   CR, LF, VT, FF  carriage to the left margin; and one line down; one line down (no vertical
//                   tabs are kept); the next page
//   ESC P, ESC M, ESC g, SI, DC2   character pitch 10, 12, 15, condensed 17.1, back to the pitch
//   ESC l n, ESC Q n   left, right margin at character column n
//   ESC D n... 0, HT   tab stops at character columns from the left margin; next tab stop
//   ESC $ nL nH, ESC \ nL nH   head to 1/60 inch from the left margin; moved by a signed 1/120 inch
//   space, BS, printable characters   the head moves one character; characters print nothing
//                                     here (the printer keeps no font): a warning says so once
// Columns past the right margin are not printed, as the printer drops them.
#include "printers/dotmatrix/dotmatrix_printer.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "printers/ink_printer.h"

namespace printers {
namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr int units_per_inch = 1440;  // head positions: a whole number of units per column at every density
constexpr int feed_per_inch = 216;    // paper positions
constexpr int pin_pitch = feed_per_inch / 72;
constexpr long max_feed = 1L << 26;  // far past any paper; keeps the arithmetic in range

// ESC K, L, Y and Z print in modes 0 to 3 unless ESC ? reassigns them.
constexpr std::string_view graphics_letters = "KLYZ";
// Columns per inch of the bit-image modes 0 to 7.
constexpr std::array<int, 8> mode_density = {60, 120, 120, 240, 80, 72, 90, 144};

class DotmatrixPrinter final : public InkPrinter {
 public:
  explicit DotmatrixPrinter(const PageSetup& setup)
      : InkPrinter(setup, std::max(setup.page_width, 0)),
        carriage_(static_cast<long>(std::max(setup.page_width, 0)) * units_per_inch / std::max(setup.x_resolution, 1)),
        x_resolution_(std::max(setup.x_resolution, 1)),
        y_resolution_(std::max(setup.y_resolution, 1)) {
    reset();
  }

  Page finish() override {
    if (state_ != State::text)
      fail(offset_, "stream ended inside the command begun at offset " + std::to_string(command_offset_));
    return render();
  }

 private:
  enum class State { text, escape, parameters, tab_stops, data };

  void reset() {
    pitch_ = 10;
    condensed_ = false;
    left_margin_ = 0;
    right_margin_ = carriage_;
    line_spacing_ = 36;
    tab_stops_.clear();
    for (int c = 8; c * units_per_char() < carriage_; c += 8) tab_stops_.push_back(c);
    mode_letter_ = {0, 1, 2, 3};
    head_ = 0;
  }

  long units_per_char() const {
    return condensed_ && pitch_ == 10 ? units_per_inch * 10 / 171 : units_per_inch / pitch_;
  }

  bool in_data() const override { return state_ == State::data; }

  void step(std::uint8_t b) override {
    switch (state_) {
      case State::text:
        text(b);
        if (tracing() && state_ == State::text && !error_ && !next_job_begins()) report(offset_ + 1, text_name(b));
        return;
      case State::escape:
        command(b);
        if (tracing() && state_ == State::text && !error_) report(offset_ + 1, command_name());
        return;
      case State::parameters:
        parameters_[taken_++] = b;
        if (taken_ == wanted_) finish_command();
        if (tracing() && state_ == State::text && !error_) report(offset_ + 1, command_name());
        return;
      case State::tab_stops:
        tab_stop(b);
        if (tracing() && state_ == State::text && !error_)
          report(offset_ + 1, "ESC D: " + std::to_string(tab_stops_.size()) + " tab stops");
        return;
      case State::data:
        return;  // taken in runs by take_data
    }
  }

  void text(std::uint8_t b) {
    switch (b) {
      case esc:
        // After the form feed that ejected a page, a command begins the next job (its ESC @).
        if (ejected_ && next_job()) return;
        command_offset_ = offset_;
        state_ = State::escape;
        return;
      case 0x0D:
        head_ = left_margin_;
        return;
      case 0x0A:
        return feed(line_spacing_, true);
      case 0x0B:
        return feed(line_spacing_, true);
      case 0x0C:
        return form_feed();
      case 0x09:
        return tab();
      case 0x08:
        head_ = std::max(left_margin_, head_ - units_per_char());
        return;
      case 0x0F:
        condensed_ = true;
        return;
      case 0x12:
        condensed_ = false;
        return;
      case 0x00: case 0x07: case 0x0E: case 0x11: case 0x13: case 0x14: case 0x18: case 0x7F:
        return;  // no effect on where the dots land
      default:
        if (b < 0x20) return fail(offset_, "control code " + hex_byte(b) + " is not one the printer knows");
        if (b != ' ' && !warned_text_) {
          warned_text_ = true;
          warn(offset_, "characters print as blank space: the printer keeps no font here");
        }
        head_ = std::min(head_ + units_per_char(), right_margin_);
        return;
    }
  }

  // Parameter bytes each command takes; -1 for one the printer does not know. The graphics
  // commands' data follows their parameters (nL nH, or m nL nH).
  static int parameter_count(std::uint8_t c) {
    constexpr std::string_view none = "@PMg012EFGH45OT<6789#=>\x0F";
    constexpr std::string_view one = "A3JjlQCN-WSUxkptRIs!rwa/i";
    constexpr std::string_view two = "$\\?KLYZ";
    constexpr std::string_view three = "*^";
    const char k = static_cast<char>(c);
    if (c != 0 && none.find(k) != std::string_view::npos) return 0;
    if (one.find(k) != std::string_view::npos) return 1;
    if (two.find(k) != std::string_view::npos) return 2;
    if (three.find(k) != std::string_view::npos) return 3;
    return -1;
  }

  void command(std::uint8_t c) {
    command_ = c;
    if (c == 'D') {
      tab_stops_.clear();
      state_ = State::tab_stops;
      return;
    }
    wanted_ = parameter_count(c);
    if (wanted_ < 0) {
      state_ = State::text;
      return fail(offset_, "unknown command ESC " + hex_byte(c));
    }
    taken_ = 0;
    state_ = State::parameters;
    if (wanted_ == 0) finish_command();
  }

  void tab_stop(std::uint8_t b) {
    // Stops come in ascending order and end with 0 (or a stop not beyond the one before).
    if (b == 0 || (!tab_stops_.empty() && b <= tab_stops_.back())) {
      if (b != 0)
        fail(offset_,
             "tab stop " + std::to_string(b) + " after " + std::to_string(tab_stops_.back()) + ": stops must rise");
      state_ = State::text;
      return;
    }
    if (tab_stops_.size() == 32) return fail(offset_, "more than 32 tab stops");
    tab_stops_.push_back(b);
  }

  void tab() {
    for (int stop : tab_stops_) {
      const long at = left_margin_ + stop * units_per_char();
      if (at > head_ && at < right_margin_) {
        head_ = at;
        return;
      }
    }
  }

  void finish_command() {
    state_ = State::text;
    const std::uint8_t* p = parameters_.data();
    switch (command_) {
      case '@':
        return reset();
      case 'P':
        pitch_ = 10;
        return;
      case 'M':
        pitch_ = 12;
        return;
      case 'g':
        pitch_ = 15;
        return;
      case 0x0F:
        condensed_ = true;
        return;
      case '0':
        line_spacing_ = 27;
        return;
      case '1':
        line_spacing_ = 21;
        return;
      case '2':
        line_spacing_ = 36;
        return;
      case '3':
        line_spacing_ = p[0];
        return;
      case 'A':
        line_spacing_ = pin_pitch * p[0];
        return;
      case 'J':
        return feed(p[0], false);
      case 'j':
        return feed(-p[0], false);
      case 'l':
        return set_left_margin(p[0]);
      case 'Q':
        return set_right_margin(p[0]);
      case 'C':
        if (p[0] == 0 && wanted_ == 1) {  // ESC C NUL n: page length in inches, one more byte
          wanted_ = 2;
          state_ = State::parameters;
        }
        return;  // the page is the one the printer was given
      case '$':
        head_ = std::min(left_margin_ + (p[0] | p[1] << 8) * (units_per_inch / 60L), right_margin_);
        return;
      case '\\': {
        const auto move = static_cast<std::int16_t>(p[0] | p[1] << 8);
        const long to = head_ + move * (units_per_inch / 120L);
        if (to >= left_margin_ && to < right_margin_) head_ = to;  // a move beyond the margins is ignored
        return;
      }
      case '?': {
        const std::size_t letter = graphics_letters.find(static_cast<char>(p[0]));
        if (letter == std::string_view::npos || p[1] > 7)
          return fail(offset_, "ESC ? " + hex_byte(p[0]) + " " + hex_byte(p[1]) + ": no such reassignment");
        mode_letter_[letter] = p[1];
        return;
      }
      case 'K':
      case 'L':
      case 'Y':
      case 'Z':
        return start_graphics(mode_density[mode_letter_[graphics_letters.find(static_cast<char>(command_))]], 1,
                              p[0] | p[1] << 8);
      case '*':
        if (p[0] > 7) return fail(offset_, "ESC * " + std::to_string(p[0]) + ": not a graphics mode of an 8-pin head");
        return start_graphics(mode_density[p[0]], 1, p[1] | p[2] << 8);
      case '^':
        if (p[0] > 1)
          return fail(offset_, "ESC ^ " + std::to_string(p[0]) + ": 9-pin graphics come at 60 or 120 columns per inch");
        return start_graphics(p[0] ? 120 : 60, 2, p[1] | p[2] << 8);
      default:
        return;  // character styles and the like: nothing on the page changes
    }
  }

  void set_left_margin(int column) {
    const long at = column * units_per_char();
    if (at >= right_margin_) return warn_once_margin(column);
    left_margin_ = at;
    head_ = std::max(head_, left_margin_);
  }
  void set_right_margin(int column) {
    const long at = std::min(column * units_per_char(), carriage_);
    if (at <= left_margin_) return warn_once_margin(column);
    right_margin_ = at;
  }
  void warn_once_margin(int column) {
    if (warned_margin_) return;
    warned_margin_ = true;
    warn(offset_, "margin at column " + std::to_string(column) + " would leave no room to print: ignored");
  }

  void feed(long n, bool carriage_return) {
    if (carriage_return) head_ = left_margin_;
    long y = paper_ + n;
    if (y < 0) {
      warn(offset_, "paper fed back above the top of the page: it stops at the top");
      y = 0;
    }
    paper_ = std::min(y, max_feed);
  }

  void form_feed() {
    head_ = left_margin_;
    if (printed_) ejected_ = true;
    paper_ = 0;
  }

  void start_graphics(int density, int bytes_per_column, int columns) {
    if (ejected_)
      return fail(command_offset_, "graphics after the page was ejected: the stream goes on to a second page");
    density_ = density;
    bytes_per_column_ = bytes_per_column;
    columns_ = columns;
    data_.clear();
    remaining_ = static_cast<std::size_t>(columns) * static_cast<std::size_t>(bytes_per_column);
    if (remaining_ == 0) return;
    data_.reserve(remaining_);
    state_ = State::data;
  }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    const std::size_t n = std::min(available, remaining_);
    data_.insert(data_.end(), data, data + n);
    remaining_ -= n;
    offset_ += n;
    if (remaining_ == 0) {
      state_ = State::text;
      print_columns();
      if (tracing() && !error_) report_marked(offset_, command_name());
    }
    return n;
  }

  // The paper's position as a page row.
  long paper_row() const { return paper_ * y_resolution_ / feed_per_inch; }

  // A byte between commands, in words, after it acted.
  std::string text_name(std::uint8_t b) const {
    switch (b) {
      case 0x0D: return "carriage return";
      case 0x0A: return "line feed: the paper at row " + std::to_string(paper_row());
      case 0x0B: return "vertical tab: one line down, the paper at row " + std::to_string(paper_row());
      case 0x0C: return "form feed: the page comes out";
      case 0x09: return "tab";
      case 0x08: return "backspace";
      case 0x0F: return "condensed characters";
      case 0x12: return "condensed characters off";
      default:
        if (b < 0x20 || b == 0x7F) return "control code " + hex_byte(b) + ": no effect on the dots";
        return b == ' ' ? "space: the head moves one character" : "character: prints as blank space, the head moves one character";
    }
  }

  // The escape command just completed (its data read, for graphics), in words.
  std::string command_name() const {
    const std::string name = "ESC " + (command_ > 0x20 && command_ < 0x7F ? std::string(1, static_cast<char>(command_)) : hex_byte(command_));
    const std::uint8_t* p = parameters_.data();
    switch (command_) {
      case '@': return name + ": reset";
      case 'P': case 'M': case 'g': return name + ": " + std::to_string(pitch_) + " characters per inch";
      case 0x0F: return name + ": condensed characters";
      case '0': case '1': case '2': case '3': case 'A':
        return name + ": line spacing " + std::to_string(line_spacing_) + "/216 inch";
      case 'J': case 'j':
        return name + ": paper fed " + std::to_string(p[0]) + "/216 inch " + (command_ == 'J' ? "forward" : "backward") +
               ", at row " + std::to_string(paper_row());
      case 'l': return name + ": left margin at column " + std::to_string(p[0]);
      case 'Q': return name + ": right margin at column " + std::to_string(p[0]);
      case 'C': return name + ": page length (the page is the one the printer was given)";
      case '$': case '\\': return name + ": head moved to " + std::to_string(head_ * x_resolution_ / units_per_inch) + " dots";
      case '?': return name + ": ESC " + std::string(1, static_cast<char>(p[0])) + " prints in mode " + std::to_string(p[1]);
      case 'K': case 'L': case 'Y': case 'Z': case '*': case '^':
        return name + ": " + std::to_string(columns_) + " graphics columns of " + (bytes_per_column_ == 2 ? "9" : "8") +
               " pins at " + std::to_string(density_) + " per inch, the paper at row " + std::to_string(paper_row());
      default: return name + ": no effect on the dots";
    }
  }

  // Places the columns just received: each covers the paper dots between its edges (at least one),
  // pin k on the row 1/72 inch below pin k - 1.
  void print_columns() {
    const long step = units_per_inch / density_;
    const int pins = bytes_per_column_ == 2 ? 9 : 8;
    const long first_dot = head_ * x_resolution_ / units_per_inch;
    long last_dot = first_dot - 1;
    bool dropped = false;
    for (int i = 0; i < columns_; ++i) {
      const long from = head_ + i * step;
      if (from >= right_margin_) {
        dropped = dropped || column_inked(i);
        continue;
      }
      last_dot = std::max(last_dot, std::max(from * x_resolution_ / units_per_inch,
                                             (from + step) * x_resolution_ / units_per_inch - 1));
    }
    const std::size_t width = static_cast<std::size_t>(std::max(last_dot - first_dot + 1, 0L));
    for (auto& r : rows_) r.assign((width + 7) / 8, 0);
    for (int i = 0; i < columns_; ++i) {
      const long from = head_ + i * step;
      if (from >= right_margin_) break;
      const long a = from * x_resolution_ / units_per_inch - first_dot;
      const long b = std::max(a, (from + step) * x_resolution_ / units_per_inch - 1 - first_dot);
      for (int k = 0; k < pins; ++k) {
        if (!pin_fires(i, k)) continue;
        for (long d = a; d <= b; ++d)
          rows_[static_cast<std::size_t>(k)][static_cast<std::size_t>(d) / 8] |=
              static_cast<std::uint8_t>(0x80u >> (d % 8));
      }
    }
    for (int k = 0; k < pins && width > 0; ++k) {
      const long row = (paper_ + k * pin_pitch) * y_resolution_ / feed_per_inch;
      if (!place(Ink::black, static_cast<int>(row), static_cast<int>(first_dot),
                 DotRun{rows_[static_cast<std::size_t>(k)].data(), width}, offset_ - 1))
        return;
    }
    if (dropped && !warned_right_margin_) {
      warned_right_margin_ = true;
      warn(offset_ - 1, "graphics past the right margin are not printed");
    }
    printed_ = true;
    head_ = std::min(head_ + columns_ * step, right_margin_);
  }

  bool pin_fires(int column, int pin) const {
    const std::size_t at = static_cast<std::size_t>(column) * static_cast<std::size_t>(bytes_per_column_);
    if (pin < 8) return data_[at] & (0x80u >> pin);
    return data_[at + 1] & 0x80u;
  }
  bool column_inked(int column) const {
    const std::size_t at = static_cast<std::size_t>(column) * static_cast<std::size_t>(bytes_per_column_);
    return data_[at] != 0 || (bytes_per_column_ == 2 && (data_[at + 1] & 0x80u));
  }

  const long carriage_;  // head units
  const int x_resolution_;
  const int y_resolution_;

  State state_ = State::text;
  std::size_t command_offset_ = 0;
  std::uint8_t command_ = 0;
  int wanted_ = 0, taken_ = 0;
  std::array<std::uint8_t, 3> parameters_{};

  int pitch_ = 10;
  bool condensed_ = false;
  long left_margin_ = 0, right_margin_ = 0;  // head units
  long head_ = 0;                            // head units from the left edge of the carriage
  long paper_ = 0;                           // 1/216 inch down from the top of the page
  long line_spacing_ = 36;                   // 1/216 inch
  std::vector<int> tab_stops_;               // character columns from the left margin
  std::array<std::uint8_t, 4> mode_letter_{};

  int density_ = 120, bytes_per_column_ = 1, columns_ = 0;
  std::size_t remaining_ = 0;
  std::vector<std::uint8_t> data_;
  std::array<std::vector<std::uint8_t>, 9> rows_;

  bool printed_ = false, ejected_ = false;
  bool warned_text_ = false, warned_margin_ = false, warned_right_margin_ = false;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_dotmatrix_printer(const PageSetup& setup) {
  return std::make_unique<DotmatrixPrinter>(setup);
}

}  // namespace printers
