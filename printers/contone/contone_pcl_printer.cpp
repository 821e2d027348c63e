// The command language of the 240-dpi continuous-tone printer:
//   ESC E                 reset
//   ESC * t n $           raster resolution (240)
//   ESC & l n e n X       top margin (0), then the number of copies
//   ESC & a n L           left margin in columns (0)
//   ESC * p n x n Y       cursor across and down in 1/300 inch from the page's corner; the printable
//                         area starts 60 dots in and 100 dots down at 240 dpi
//   ESC h 2 T f v         a two-byte control: f = 1 enters raster mode (v = 0); f = 0 sets the image
//                         format, v = 1 colour or 2 grey, and four little-endian words follow: the
//                         printed width and height in 1/720 inch and the source width and height
//   then source-height lines of samples: colour lines are the red, green and blue planes of
//   source-width light samples one after the other, grey lines one plane. The printer scales
//   them to the printed size by replication.
//   FF (0x0C)             the page comes out
// A parameter letter in lower case continues the command group with another value.
#include "printers/contone/contone_pcl_printer.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "printers/ink_printer.h"
#include "printers/language/escape_sequence.h"

namespace printers {
namespace {

// FF between commands brings the page out; ESC E resets and ESC h opens a two-byte control;
// '$' ends a command as a letter does.
constexpr EscapeSyntax syntax{
    .families = "&*", .single_commands = "Eh", .controls = "\f", .extra_parameters = "$", .value_cap = 100000};
constexpr int dpi = 240;
constexpr int cursor_units = 300;
constexpr int margin_left = 60;
constexpr int margin_top = 100;
constexpr int header_units_per_dot = 3;  // 720 per inch

class ContonePclPrinter final : public InkPrinter {
 public:
  explicit ContonePclPrinter(const PageSetup& setup) : InkPrinter(setup, setup.page_width) {}

  Page finish() override {
    if (state_ == State::data)
      fail(offset_, "stream ended inside the raster, at source line " + std::to_string(line_) + " of " + std::to_string(source_height_));
    else if (state_ != State::commands || reader_.in_command())
      fail(offset_, "stream ended inside the command begun at offset " + std::to_string(reader_.command_offset()));
    else if (printed_ && !ejected_)
      fail(offset_, "stream ended without a form feed: the page is still in the printer");
    return render();
  }

  int copies() const { return copies_; }

 private:
  // The escape sequences go through the reader; ESC h and what follows it, and the raster, are
  // this printer's own.
  enum class State { commands, h_count, h_final, binary, data };

  bool in_data() const override { return state_ == State::data; }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    std::size_t taken = 0;
    while (taken < available && state_ == State::data) {
      const std::size_t n = std::min(available - taken, line_bytes_ - filled_);
      std::copy_n(data + taken, n, row_.begin() + static_cast<long>(filled_));
      filled_ += n;
      taken += n;
      offset_ += n;
      if (filled_ == line_bytes_) {
        if (!print_source_line()) return taken;
        if (tracing())
          report_marked(offset_, "source line " + std::to_string(line_ + 1) + " of " + std::to_string(source_height_) +
                                     ": " + std::to_string(source_width_) + (mode_ == 1 ? " colour" : " grey") + " samples");
        filled_ = 0;
        if (++line_ == source_height_) state_ = State::commands;
      }
    }
    return taken;
  }

  // Scales the source line across by replication and prints it on every printed row it covers.
  bool print_source_line() {
    const std::size_t w = static_cast<std::size_t>(source_width_);
    const bool colour = mode_ == 1;
    for (int x = 0; x < printed_width_; ++x) {
      const std::size_t s = static_cast<std::size_t>(static_cast<long>(x) * source_width_ / printed_width_);
      scaled_[3 * x] = row_[s];
      scaled_[3 * x + 1] = row_[colour ? w + s : s];
      scaled_[3 * x + 2] = row_[colour ? 2 * w + s : s];
    }
    const int first = static_cast<int>((static_cast<long>(line_) * printed_height_ + source_height_ - 1) / source_height_);
    const int end = static_cast<int>((static_cast<long>(line_ + 1) * printed_height_ + source_height_ - 1) / source_height_);
    const LightRun run{scaled_.data(), scaled_.data() + 1, scaled_.data() + 2, static_cast<std::size_t>(printed_width_), 3};
    for (int y = first; y < end; ++y)
      if (!place_light(top_ + y, left_, run, offset_)) return false;
    printed_ = true;
    return true;
  }

  void step(std::uint8_t b) override {
    switch (state_) {
      case State::commands:
        return take_command_byte(b);
      case State::h_count:
        if (b != '2') return fail(offset_, "ESC h takes a two-byte control (ESC h 2 T), not " + hex_byte(b));
        state_ = State::h_final;
        return;
      case State::h_final:
        if (b != 'T') return fail(offset_, "unknown command ESC h 2 " + hex_byte(b));
        binary_.clear();
        binary_wanted_ = 2;
        state_ = State::binary;
        return;
      case State::binary:
        binary_.push_back(b);
        if (binary_.size() < binary_wanted_) return;
        return take_control();
      case State::data:
        return;
    }
  }

  void take_command_byte(std::uint8_t b) {
    // After the form feed that brought the page out, a command begins the next job (its ESC E).
    if (ejected_ && b == 0x1B && !reader_.in_command() && next_job()) return;
    switch (reader_.take(b, offset_)) {
      case EscapeSequenceReader::Token::none:
        return;
      case EscapeSequenceReader::Token::error:
        return fail(offset_, reader_.error());
      case EscapeSequenceReader::Token::control:  // FF, the only one
        ejected_ = printed_;
        if (tracing()) report(offset_ + 1, "form feed: the page comes out");
        return;
      case EscapeSequenceReader::Token::single_command:
        if (reader_.byte() == 'E') {
          reset();
          if (tracing()) report(offset_ + 1, "reset (ESC E)");
          return;
        }
        state_ = State::h_count;  // ESC h
        return;
      case EscapeSequenceReader::Token::command:
        execute(reader_.command());
        if (tracing() && !error_) trace_command(reader_.command());
        return;
    }
  }

  void take_control() {
    state_ = State::commands;
    if (binary_[0] == 1) {
      if (binary_[1] != 0) return fail(offset_, "unknown raster mode " + hex_byte(binary_[1]));
      raster_mode_ = true;
      if (tracing()) report(offset_ + 1, "ESC h 2 T 01 00: raster mode");
      return;
    }
    if (binary_[0] != 0) return fail(offset_, "unknown control ESC h 2 T " + hex_byte(binary_[0]));
    if (binary_.size() == 2) {
      if (binary_[1] != 1 && binary_[1] != 2) return fail(offset_, "unknown image mode " + hex_byte(binary_[1]));
      binary_wanted_ = 10;  // and the four sizes
      state_ = State::binary;
      return;
    }
    if (!raster_mode_) return fail(offset_, "image format before raster mode (ESC h 2 T 01 00)");
    auto word = [&](int i) { return binary_[2 + 2 * i] | (binary_[3 + 2 * i] << 8); };
    mode_ = binary_[1];
    printed_width_ = word(0) / header_units_per_dot;
    printed_height_ = word(1) / header_units_per_dot;
    source_width_ = word(2);
    source_height_ = word(3);
    if (printed_width_ < 1 || printed_height_ < 1 || source_width_ < 1 || source_height_ < 1)
      return fail(offset_, "raster header with an empty size");
    line_bytes_ = static_cast<std::size_t>(mode_ == 1 ? 3 * source_width_ : source_width_);
    row_.assign(line_bytes_, 0);
    scaled_.assign(3 * static_cast<std::size_t>(printed_width_), 0);
    left_ = std::max(0, cursor_x_ * dpi / cursor_units - margin_left);
    top_ = std::max(0, cursor_y_ * dpi / cursor_units - margin_top);
    if (left_ + printed_width_ > page_.width())
      warn(offset_, "picture of " + std::to_string(printed_width_) + " dots at x " + std::to_string(left_) +
                        " runs past the right edge of the paper");
    filled_ = 0;
    line_ = 0;
    state_ = State::data;
    if (tracing())
      report(offset_ + 1, std::string("ESC h 2 T 00: ") + (mode_ == 1 ? "colour" : "grey") + " image of " +
                              std::to_string(source_width_) + " x " + std::to_string(source_height_) +
                              " source samples printed " + std::to_string(printed_width_) + " x " +
                              std::to_string(printed_height_) + " dots at x " + std::to_string(left_) + ", y " +
                              std::to_string(top_));
  }

  void reset() {
    copies_ = 1;
    cursor_x_ = margin_left * cursor_units / dpi;
    cursor_y_ = margin_top * cursor_units / dpi;
    raster_mode_ = false;
  }

  void execute(const EscapeCommand& c) {
    const char family = c.family, group = c.group, final = c.parameter;
    const long value = c.value;
    const std::string name = std::string("ESC ") + family + ' ' + group + ' ' + std::to_string(value) + ' ' + final;
    if (family == '*' && group == 't' && final == '$') {
      if (value != dpi) fail(offset_, "unsupported resolution " + name);
    } else if (family == '&' && group == 'l' && final == 'E') {
      if (value != 0) fail(offset_, "unsupported top margin " + name);
    } else if (family == '&' && group == 'l' && final == 'X') {
      copies_ = static_cast<int>(value);
    } else if (family == '&' && group == 'a' && final == 'L') {
      if (value != 0) fail(offset_, "unsupported left margin " + name);
    } else if (family == '*' && group == 'p' && final == 'X') {
      cursor_x_ = static_cast<int>(value);
    } else if (family == '*' && group == 'p' && final == 'Y') {
      cursor_y_ = static_cast<int>(value);
    } else {
      fail(offset_, "unsupported command " + name);
    }
  }

  // The escape command just executed, in words.
  void trace_command(const EscapeCommand& c) {
    const char family = c.family, group = c.group, final = c.parameter;
    std::string what = std::string("ESC ") + family + ' ' + group + ' ' + std::to_string(c.value) + ' ' + final + ": ";
    if (family == '*' && group == 't') what += "raster resolution";
    else if (family == '&' && group == 'l' && final == 'E') what += "top margin";
    else if (family == '&' && group == 'l') what += "copies: " + std::to_string(copies_);
    else if (family == '&' && group == 'a') what += "left margin";
    else if (family == '*' && group == 'p' && final == 'X') what += "cursor across to " + std::to_string(cursor_x_);
    else what += "cursor down to " + std::to_string(cursor_y_);
    report(offset_ + 1, what);
  }

  State state_ = State::commands;
  EscapeSequenceReader reader_{syntax};
  std::vector<std::uint8_t> binary_;
  std::size_t binary_wanted_ = 0;
  bool raster_mode_ = false, printed_ = false, ejected_ = false;
  int copies_ = 1;
  int cursor_x_ = margin_left * cursor_units / dpi, cursor_y_ = margin_top * cursor_units / dpi;
  int mode_ = 1, printed_width_ = 0, printed_height_ = 0, source_width_ = 0, source_height_ = 0;
  int left_ = 0, top_ = 0, line_ = 0;
  std::size_t line_bytes_ = 0, filled_ = 0;
  std::vector<std::uint8_t> row_, scaled_;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_contone_pcl_printer(const PageSetup& setup) {
  return std::make_unique<ContonePclPrinter>(setup);
}

}  // namespace printers
