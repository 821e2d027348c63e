// The raster subset of the ink-jet's escape-sequence language that its driver sends:
//   ESC & k 3 W    transparency print mode
//   ESC * t n R    raster resolution, 90 or 180 dpi
//   ESC * r n U    planes per row, 1 (a set bit is a black dot) or 3 (a set bit switches the light of
//                  its plane on: plane 0 red, 1 green, 2 blue; all three = white paper, none = black)
//   ESC * r n S    raster width in dots
//   ESC & a n H    horizontal cursor position in decipoints (4 per dot at 180 dpi); signed = relative
//   ESC * b n Y    move down n raster lines
//   ESC * r n A    start raster graphics, at the left margin (0) or at the cursor (1)
//   ESC * b n V    n bytes of the next plane of the row, row not finished
//   ESC * b n W    n bytes of the last plane, row finished: the paper moves one raster line
//   ESC * r B      end raster graphics;   ESC E   reset
// A parameter letter in lower case continues the command group with another value, as the
// language allows (ESC * r 3 u 1 A).
#include "printers/paintjet/paintjet_printer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "printers/ink_printer.h"
#include "printers/language/escape_sequence.h"

namespace printers {
namespace {

// ESC E resets; values may be signed (relative cursor moves).
constexpr EscapeSyntax syntax{.families = "&*", .single_commands = "E", .signed_values = true, .value_cap = 1000000};
constexpr int device_dpi = 180;
constexpr int decipoints_per_inch = 720;
constexpr int reset_resolution = 90;
constexpr long max_raster_width = 32767;
constexpr long max_rows = 1L << 24;  // far past any paper; keeps the cursor arithmetic in range
// Light planes: a clear bit leaves that light off, which is the ink that takes it away.
constexpr Ink ink_without_light[3] = {Ink::cyan, Ink::magenta, Ink::yellow};

constexpr std::array<std::uint16_t, 256> doubled_bits = [] {
  std::array<std::uint16_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    int d = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (b & (1 << bit)) d |= 3 << (2 * bit);
    table[b] = static_cast<std::uint16_t>(d);
  }
  return table;
}();

class PaintjetPrinter final : public InkPrinter {
 public:
  explicit PaintjetPrinter(const PageSetup& setup)
      : InkPrinter(setup, setup.page_width, device_dpi), page_width_(std::max(setup.page_width, 0)) {
    reset_settings();
  }

  Page finish() override {
    if (reader_.in_command() || in_data_)
      fail(offset_, "stream ended inside the command begun at offset " + std::to_string(reader_.command_offset()));
    else if (raster_)
      fail(offset_, "stream ended inside raster graphics (no ESC * r B)");
    return render();
  }

 private:
  void reset_settings() {
    resolution_scale_ = device_dpi / reset_resolution;
    planes_ = 1;
    width_setting_ = 0;
    cursor_x_ = 0;
  }

  bool in_data() const override { return in_data_; }

  void step(std::uint8_t b) override {
    // After the reset that ejected a printed page, a command begins the next job.
    if (ejected_ && b == 0x1B && !reader_.in_command() && next_job()) return;
    switch (reader_.take(b, offset_)) {
      case EscapeSequenceReader::Token::none:
      case EscapeSequenceReader::Token::control:
        return;
      case EscapeSequenceReader::Token::error:
        return fail(offset_, reader_.error());
      case EscapeSequenceReader::Token::single_command:
        reset();  // ESC E, the only one
        if (tracing()) report(offset_ + 1, "ESC E: reset");
        return;
      case EscapeSequenceReader::Token::command: {
        const int plane = plane_, row = cursor_y_;
        execute(reader_.command());
        if (tracing() && !error_ && !in_data_) report_marked(offset_ + 1, trace_words(reader_.command(), plane, row));
        return;
      }
    }
  }

  // A command as the trace says it, after it acted; a transfer names the plane and row it went to.
  std::string trace_words(const EscapeCommand& c, int plane, int row) const {
    const std::string name = command_name(c) + ": ";
    switch (c.parameter) {
      case 'W': return name + "plane " + std::to_string(plane) + " of row " + std::to_string(row) + ", " + byte_count(c.value) + ", the row ends";
      case 'V': return name + "plane " + std::to_string(plane) + " of row " + std::to_string(row) + ", " + byte_count(c.value);
      case 'Y': return name + "down to row " + std::to_string(cursor_y_);
      case 'H': return name + "cursor across to dot " + std::to_string(cursor_x_);
      case 'A': return name + "raster graphics start at dot " + std::to_string(raster_left_) + ", " + std::to_string(raster_width_) + " dots wide";
      case 'B': return name + "raster graphics end";
      case 'S': return name + "raster width";
      case 'U': return name + std::to_string(planes_) + (planes_ == 1 ? " plane" : " planes") + " a row";
      case 'R': return name + "raster resolution";
      default: return name + "transparency print mode";
    }
  }

  static std::string command_name(const EscapeCommand& c) {
    std::string name = "ESC ";
    name += c.family;
    name += ' ';
    name += c.group;
    name += ' ';
    if (c.sign) name += c.sign < 0 ? '-' : '+';
    if (c.digits) name += std::to_string(c.value) + ' ';
    name += c.parameter;
    return name;
  }

  bool refuse_in_raster(const EscapeCommand& c) {
    if (!raster_) return false;
    fail(offset_, command_name(c) + " inside raster graphics");
    return true;
  }

  void execute(const EscapeCommand& c) {
    const long v = c.signed_value();
    const char family = c.family, group = c.group, final = c.parameter;
    const auto unsupported = [&] { fail(offset_, "unsupported command " + command_name(c)); };
    if (family == '&' && group == 'k' && final == 'W') {
      if (refuse_in_raster(c)) return;
      // Transparency changes how the ink is laid down, not where: the page looks the same.
      if (v != 3 || c.sign) return unsupported();
    } else if (family == '*' && group == 't' && final == 'R') {
      if (refuse_in_raster(c)) return;
      if (c.sign || (v != 90 && v != 180)) return unsupported();
      resolution_scale_ = device_dpi / static_cast<int>(v);
    } else if (family == '*' && group == 'r' && final == 'U') {
      if (refuse_in_raster(c)) return;
      if (c.sign || (v != 1 && v != 3)) return unsupported();
      planes_ = static_cast<int>(v);
    } else if (family == '*' && group == 'r' && final == 'S') {
      if (refuse_in_raster(c)) return;
      if (c.sign < 0 || v > max_raster_width) return unsupported();
      width_setting_ = static_cast<int>(v);
    } else if (family == '&' && group == 'a' && final == 'H') {
      if (refuse_in_raster(c)) return;
      const long dots = v * device_dpi / decipoints_per_inch;
      long x = c.sign ? cursor_x_ + dots : dots;
      if (x < 0) {
        warn(offset_, command_name(c) + " moves left of the paper: the cursor stays at the left edge");
        x = 0;
      }
      cursor_x_ = static_cast<int>(std::min<long>(x, page_width_));
    } else if (family == '*' && group == 'b' && final == 'Y') {
      if (plane_ != 0) return fail(offset_, command_name(c) + " inside a raster row");
      if (v < 0) return warn(offset_, command_name(c) + " would move up the paper: ignored");
      cursor_y_ = static_cast<int>(std::min<long>(cursor_y_ + v * resolution_scale_, max_rows));
    } else if (family == '*' && group == 'r' && final == 'A') {
      if (refuse_in_raster(c)) return;
      if (c.sign || (v != 0 && v != 1)) return unsupported();
      if (ejected_) return fail(offset_, "raster graphics after the reset: the stream goes on to a second page");
      start_raster(v == 1 ? cursor_x_ : 0);
    } else if (family == '*' && group == 'b' && (final == 'V' || final == 'W')) {
      start_transfer(c);
    } else if (family == '*' && group == 'r' && final == 'B') {
      end_raster();
    } else {
      unsupported();
    }
  }

  void start_raster(int left) {
    raster_ = true;
    raster_left_ = left;
    // Without a width the raster reaches the right edge of the paper; a wider one is cut there.
    raster_width_ = width_setting_ > 0 ? width_setting_ : (page_width_ - left) / resolution_scale_;
    const std::size_t row_bytes = static_cast<std::size_t>(raster_width_ + 7) / 8;
    for (auto& plane : row_) plane.assign(row_bytes, 0);
    doubled_.assign(2 * row_bytes, 0);
    plane_ = 0;
    plane_bytes_.fill(0);
  }

  void start_transfer(const EscapeCommand& c) {
    const long n = c.signed_value();
    if (!raster_) return fail(offset_, command_name(c) + " outside raster graphics (no ESC * r 1 A)");
    if (c.sign < 0) return fail(offset_, command_name(c) + ": negative byte count");
    const bool last = c.parameter == 'W';
    if (!last && plane_ >= planes_ - 1)
      return fail(offset_, command_name(c) + ": more planes than the " + std::to_string(planes_) +
                               " per row set by ESC * r n U");
    const long row_bytes = (raster_width_ + 7) / 8;
    if (n > row_bytes)
      return fail(offset_, command_name(c) + ": " + std::to_string(n) + " bytes is wider than the raster width of " +
                               std::to_string(raster_width_) + " dots");
    transfer_last_ = last;
    remaining_ = static_cast<std::size_t>(n);
    plane_bytes_[plane_] = remaining_;
    received_ = 0;
    in_data_ = true;
    if (remaining_ == 0) end_transfer();
  }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    const std::size_t n = std::min(available, remaining_);
    std::memcpy(row_[plane_].data() + received_, data, n);
    received_ += n;
    remaining_ -= n;
    offset_ += n;
    if (remaining_ == 0) {
      const int plane = plane_, row = cursor_y_;
      end_transfer();
      if (tracing() && !error_) report_marked(offset_, trace_words(reader_.command(), plane, row));
    }
    return n;
  }

  void end_transfer() {
    in_data_ = false;  // the reader stands where the command left it
    if (transfer_last_) {
      commit_row();
    } else {
      ++plane_;
    }
  }

  // Prints the row of planes received so far: a plane that was not sent, or sent shorter than
  // the longest, has its light off (in three-plane mode) or no dots (in one-plane mode).
  void commit_row() {
    std::size_t span = 0;
    for (int p = 0; p <= plane_; ++p) span = std::max(span, plane_bytes_[p]);
    const std::size_t dots = std::min<std::size_t>(span * 8, static_cast<std::size_t>(raster_width_));
    const int layers = planes_ == 3 ? 3 : 1;
    for (int p = 0; p < layers; ++p) {
      const std::size_t sent = p <= plane_ ? plane_bytes_[p] : 0;
      std::fill(row_[p].begin() + static_cast<std::ptrdiff_t>(sent), row_[p].begin() + static_cast<std::ptrdiff_t>(span), 0);
      const Ink ink = layers == 3 ? ink_without_light[p] : Ink::black;
      if (!print_plane(ink, row_[p].data(), dots, layers == 3)) return;
    }
    cursor_y_ += resolution_scale_;
    printed_ = true;
    plane_ = 0;
    plane_bytes_.fill(0);
  }

  bool print_plane(Ink ink, const std::uint8_t* bytes, std::size_t dots, bool light) {
    if (dots == 0) return true;
    DotRun run{bytes, dots, BitOrder::msb_first, light};
    if (resolution_scale_ == 2) {
      // Each dot at 90 dpi covers two by two dots of the 180 dpi paper.
      const std::size_t n = (dots + 7) / 8;
      for (std::size_t i = 0; i < n; ++i) {
        doubled_[2 * i] = static_cast<std::uint8_t>(doubled_bits[bytes[i]] >> 8);
        doubled_[2 * i + 1] = static_cast<std::uint8_t>(doubled_bits[bytes[i]]);
      }
      run = DotRun{doubled_.data(), 2 * dots, BitOrder::msb_first, light};
    }
    for (int r = 0; r < resolution_scale_; ++r)
      if (!place(ink, cursor_y_ + r, raster_left_, run, offset_ - 1)) return false;
    return true;
  }

  void end_raster() {
    if (raster_ && plane_ > 0) commit_row();  // a row cut short by the end is printed as it stands
    raster_ = false;
    plane_ = 0;
  }

  void reset() {
    end_raster();
    if (printed_) ejected_ = true;
    reset_settings();
    cursor_y_ = 0;
  }

  const int page_width_;
  EscapeSequenceReader reader_{syntax};
  bool in_data_ = false;  // the bytes of a plane transfer

  int resolution_scale_ = 2;  // paper dots per raster dot
  int planes_ = 1;
  int width_setting_ = 0;  // ESC * r n S; 0 = to the right edge of the paper
  int cursor_x_ = 0;       // paper dots
  int cursor_y_ = 0;       // paper rows
  bool raster_ = false;
  int raster_left_ = 0;
  int raster_width_ = 0;  // raster dots
  bool printed_ = false;  // a row has been printed: a reset ejects the page
  bool ejected_ = false;

  int plane_ = 0;  // plane the next transfer fills
  std::array<std::size_t, 3> plane_bytes_{};
  bool transfer_last_ = false;
  std::size_t remaining_ = 0;
  std::size_t received_ = 0;
  std::array<std::vector<std::uint8_t>, 3> row_;
  std::vector<std::uint8_t> doubled_;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_paintjet_printer(const PageSetup& setup) {
  return std::make_unique<PaintjetPrinter>(setup);
}

}  // namespace printers
