// The raster part of the ink-jet's escape-sequence language: what its driver sends, and what
// other programs' drivers for the printer and its successor send (Ghostscript's
// paintjet, pj and pjxl devices, netpbm's ppmtopj).
//   ESC & k 3 W    transparency print mode
//   ESC * t n R    raster resolution, 90 or 180 dpi
//   ESC * r n U    planes per row, 1 (a set bit is a black dot) or 3 (a set bit switches the light of
//                  its plane on: plane 0 red, 1 green, 2 blue; all three = white paper, none = black)
//   ESC * r n S    raster width in dots; data past it is dropped
//   ESC * r n T    raster height in rows; rows past it in one raster are not printed
//   ESC & a n H    horizontal cursor position in decipoints (4 per dot at 180 dpi); signed = relative
//   ESC * p n X    the same in dots of 1/180 inch
//   ESC & a n V    vertical cursor position in decipoints, ESC * p n Y in dots; signed = relative.
//                  A move up the paper is ignored with a warning: the paper only goes forward.
//   ESC * b n Y    move down n raster lines
//   ESC * r n A    start raster graphics, at the left margin (0) or at the cursor (1)
//   ESC * b n M    how the rows that follow are compressed:
//                    0 unencoded: the plane's bytes as they are
//                    1 run-length: pairs of a count c and a byte, the byte c + 1 times
//                    2 packed bits: a control c, then c + 1 literal bytes (c < 128), or one byte
//                      257 - c times (c > 128); 128 is nothing
//                    3 delta row: the plane's previous row (its seed) changed in place: a command
//                      byte holds the bytes to replace less one (bits 7-5) and how many to skip
//                      first (bits 4-0; 31 adds the next byte, and again while it is 255), the
//                      replacements follow. An empty transfer repeats the seed.
//                  A row of every mode is the seed of the next; the seeds are cleared (no bytes)
//                  at the start of raster graphics and by every vertical move.
//   ESC * b n V    n bytes of the next plane of the row, row not finished
//   ESC * b n W    n bytes of the last plane, row finished: the paper moves one raster line
//   ESC * r B      end raster graphics;  ESC * r C  the same, and rows go back to unencoded
//   ESC E          reset;  FF, ESC & l n H  eject the page (a paper source other than 0 ejects too)
// Commands that do not change where dots land, taken and set aside:
//   ESC & l n A (page size: the paper is the module's), ESC & l 0 O (portrait), ESC & l n L
//   (perforation skip), ESC & l 0 E (top margin of text lines), ESC * o n Q (print quality),
//   ESC * t n J, K, I (render and scale algorithm, gamma: for the printer's colour palette, not the
//   planes' dots).
// Between ESC * r A and the raster's first row, the raster's width, height and planes may still
// be set, and a horizontal move moves the raster's left edge with the cursor (ppmtopj starts its
// raster so and places it afterwards).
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

// ESC E resets; values may be signed (relative cursor moves); a form feed ejects the page.
constexpr EscapeSyntax syntax{.families = "&*", .single_commands = "E", .controls = "\f", .signed_values = true,
                              .value_cap = 1000000};
constexpr int device_dpi = 180;
constexpr int decipoints_per_inch = 720;
constexpr int reset_resolution = 90;
constexpr long max_raster_width = 32767;
constexpr long max_rows = 1L << 24;  // far past any paper; keeps the cursor arithmetic in range
// Light planes: a clear bit leaves that light off, which is the ink that takes it away.
constexpr Ink ink_without_light[3] = {Ink::cyan, Ink::magenta, Ink::yellow};

enum class Compression { unencoded = 0, run_length = 1, packed_bits = 2, delta_row = 3 };

// Commands that change nothing on the page, and why.
struct SetAside {
  char family, group, parameter;
  bool only_zero;  // other values would change the page: refused
  const char* description;
};
constexpr SetAside set_aside[] = {
    {'&', 'l', 'A', false, "page size: the paper is the module's"},
    {'&', 'l', 'O', true, "portrait orientation"},
    {'&', 'l', 'L', false, "perforation skip, for text lines"},
    {'&', 'l', 'E', true, "no top margin for text lines"},
    {'*', 'o', 'Q', false, "print quality: how the ink is laid down, not where"},
    {'*', 't', 'J', false, "render algorithm of the colour palette"},
    {'*', 't', 'K', false, "scale algorithm of the colour palette"},
    {'*', 't', 'I', false, "gamma of the colour palette"},
};

const SetAside* find_set_aside(const EscapeCommand& c) {
  for (const SetAside& s : set_aside)
    if (s.family == c.family && s.group == c.group && s.parameter == c.parameter) return &s;
  return nullptr;
}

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
    height_setting_ = 0;
    compression_ = Compression::unencoded;
    cursor_x_ = 0;
  }

  bool in_data() const override { return in_data_; }

  void step(std::uint8_t b) override {
    // After the reset that ejected a printed page, a command begins the next job.
    if (ejected_ && b == 0x1B && !reader_.in_command() && next_job()) return;
    switch (reader_.take(b, offset_)) {
      case EscapeSequenceReader::Token::none:
        return;
      case EscapeSequenceReader::Token::control:
        return eject();  // the form feed, the only one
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

  // A raster that has begun and printed no row yet still takes its settings.
  bool raster_unstarted() const { return raster_ && rows_in_raster_ == 0 && plane_ == 0; }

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
      if (!raster_unstarted() && refuse_in_raster(c)) return;
      if (c.sign || (v != 1 && v != 3)) return unsupported();
      planes_ = static_cast<int>(v);
    } else if (family == '*' && group == 'r' && final == 'S') {
      if (!raster_unstarted() && refuse_in_raster(c)) return;
      if (c.sign < 0 || v > max_raster_width) return unsupported();
      width_setting_ = static_cast<int>(v);
      if (raster_) lay_out_raster();
    } else if (family == '*' && group == 'r' && final == 'T') {
      if (!raster_unstarted() && refuse_in_raster(c)) return;
      if (c.sign < 0) return unsupported();
      height_setting_ = v;
    } else if ((family == '&' && group == 'a' && final == 'H') || (family == '*' && group == 'p' && final == 'X')) {
      if (!raster_unstarted() && refuse_in_raster(c)) return;
      const long dots = family == '&' ? v * device_dpi / decipoints_per_inch : v;
      long x = c.sign ? cursor_x_ + dots : dots;
      if (x < 0) {
        warn(offset_, command_name(c) + " moves left of the paper: the cursor stays at the left edge");
        x = 0;
      }
      const int before = cursor_x_;
      cursor_x_ = static_cast<int>(std::min<long>(x, page_width_));
      if (raster_) raster_left_ = std::clamp(raster_left_ + cursor_x_ - before, 0, page_width_);
    } else if (family == '*' && group == 'b' && final == 'Y') {
      if (plane_ != 0) return fail(offset_, command_name(c) + " inside a raster row");
      if (v < 0) return warn(offset_, command_name(c) + " would move up the paper: ignored");
      cursor_y_ = static_cast<int>(std::min<long>(cursor_y_ + v * resolution_scale_, max_rows));
      clear_seeds();
    } else if ((family == '&' && group == 'a' && final == 'V') || (family == '*' && group == 'p' && final == 'Y')) {
      if (plane_ != 0) return fail(offset_, command_name(c) + " inside a raster row");
      const long dots = family == '&' ? v * device_dpi / decipoints_per_inch : v;
      const long y = c.sign ? cursor_y_ + dots : dots;
      if (y < cursor_y_) return warn(offset_, command_name(c) + " would move up the paper: ignored");
      cursor_y_ = static_cast<int>(std::min<long>(y, max_rows));
      clear_seeds();
    } else if (family == '*' && group == 'b' && final == 'M') {
      if (c.sign || v > 3) return unsupported();
      compression_ = static_cast<Compression>(v);
    } else if (family == '*' && group == 'r' && final == 'A') {
      if (refuse_in_raster(c)) return;
      if (c.sign || (v != 0 && v != 1)) return unsupported();
      if (ejected_)
        return fail(offset_, std::string("raster graphics after the ") + (ejected_by_reset_ ? "reset" : "page eject") +
                                 ": the stream goes on to a second page");
      start_raster(v == 1 ? cursor_x_ : 0);
    } else if (family == '*' && group == 'b' && (final == 'V' || final == 'W')) {
      start_transfer(c);
    } else if (family == '*' && group == 'r' && (final == 'B' || final == 'C')) {
      end_raster();
      if (final == 'C') compression_ = Compression::unencoded;
    } else if (family == '&' && group == 'l' && final == 'H') {
      if (c.sign) return unsupported();
      eject();
    } else if (const SetAside* s = find_set_aside(c)) {
      if (c.sign || (s->only_zero && v != 0)) return unsupported();
    } else {
      unsupported();
    }
  }

  void start_raster(int left) {
    raster_ = true;
    raster_left_ = left;
    rows_in_raster_ = 0;
    lay_out_raster();
    clear_seeds();
    plane_ = 0;
    plane_bytes_.fill(0);
  }

  void lay_out_raster() {
    // Without a width the raster reaches the right edge of the paper; a wider one is cut there.
    raster_width_ = width_setting_ > 0 ? width_setting_ : (page_width_ - raster_left_) / resolution_scale_;
    const std::size_t row_bytes = static_cast<std::size_t>(raster_width_ + 7) / 8;
    for (auto& plane : row_) plane.assign(row_bytes, 0);
    for (auto& seed : seed_) seed.assign(row_bytes, 0);
    doubled_.assign(2 * row_bytes, 0);
  }

  void clear_seeds() {
    for (int p = 0; p < 3; ++p) {
      std::fill(seed_[p].begin(), seed_[p].end(), 0);
      seed_bytes_[p] = 0;
    }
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
    // Unencoded data is the row itself; what a compressed row decodes to past the width is dropped.
    if (compression_ == Compression::unencoded && n > row_bytes)
      return fail(offset_, command_name(c) + ": " + std::to_string(n) + " bytes is wider than the raster width of " +
                               std::to_string(raster_width_) + " dots");
    transfer_last_ = last;
    remaining_ = static_cast<std::size_t>(n);
    received_ = 0;
    decoder_ = Decoder{};
    if (compression_ == Compression::delta_row) {
      std::copy(seed_[plane_].begin(), seed_[plane_].end(), row_[plane_].begin());
      received_ = seed_bytes_[plane_];
    } else if (compression_ != Compression::unencoded) {
      std::fill(row_[plane_].begin(), row_[plane_].end(), 0);
    }
    plane_bytes_[plane_] = compression_ == Compression::unencoded ? remaining_ : received_;
    in_data_ = true;
    if (remaining_ == 0) end_transfer();
  }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    const std::size_t n = std::min(available, remaining_);
    if (compression_ == Compression::unencoded) {
      std::memcpy(row_[plane_].data() + received_, data, n);
      received_ += n;
    } else {
      for (std::size_t i = 0; i < n; ++i) decode(data[i]);
      plane_bytes_[plane_] = received_;
    }
    remaining_ -= n;
    offset_ += n;
    if (remaining_ == 0) {
      const int plane = plane_, row = cursor_y_;
      end_transfer();
      if (tracing() && !error_) report_marked(offset_, trace_words(reader_.command(), plane, row));
    }
    return n;
  }

  // Where a compressed transfer stands between its bytes.
  struct Decoder {
    int count = -1;       // run-length: the count read, waiting for its byte; packed bits: a repeat's count
    int literals = 0;     // packed bits: literal bytes still to come; delta row: replacements still to come
    bool skip_more = false;  // delta row: the next byte adds to the skip
    std::size_t at = 0;   // delta row: the byte the next replacement lands on
  };

  // Puts one decoded byte at `at` of the plane being received; past the raster width it is dropped.
  void put_byte(std::size_t at, std::uint8_t b) {
    auto& row = row_[plane_];
    if (at >= row.size()) return;
    row[at] = b;
    received_ = std::max(received_, at + 1);
  }

  void decode(std::uint8_t b) {
    Decoder& d = decoder_;
    switch (compression_) {
      case Compression::unencoded:
        return;
      case Compression::run_length:
        if (d.count < 0) {
          d.count = b;
          return;
        }
        for (int i = 0; i <= d.count && received_ < row_[plane_].size(); ++i) put_byte(received_, b);
        d.count = -1;
        return;
      case Compression::packed_bits:
        if (d.literals > 0) {
          --d.literals;
          return put_byte(received_, b);
        }
        if (d.count > 0) {
          for (int i = 0; i < d.count && received_ < row_[plane_].size(); ++i) put_byte(received_, b);
          d.count = -1;
          return;
        }
        if (b < 128)
          d.literals = b + 1;
        else if (b > 128)
          d.count = 257 - b;
        return;
      case Compression::delta_row:
        if (d.skip_more) {
          d.at += b;
          d.skip_more = b == 255;
          return;
        }
        if (d.literals > 0) {
          --d.literals;
          put_byte(d.at++, b);
          return;
        }
        d.literals = (b >> 5) + 1;
        d.at += b & 31;
        d.skip_more = (b & 31) == 31;
        return;
    }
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
    keep_seeds();
    const bool cut = height_setting_ > 0 && rows_in_raster_ >= height_setting_;
    ++rows_in_raster_;
    if (cut) {
      if (!warned_height_)
        warn(offset_ - 1, "raster rows past the " + std::to_string(height_setting_) +
                              " set by ESC * r n T are not printed");
      warned_height_ = true;
      plane_ = 0;
      plane_bytes_.fill(0);
      return;
    }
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

  // Each plane's row is the seed of its next; a plane the row did not send leaves none.
  void keep_seeds() {
    for (int p = 0; p < 3; ++p) {
      const std::size_t sent = p <= plane_ ? plane_bytes_[p] : 0;
      auto& seed = seed_[p];
      std::copy(row_[p].begin(), row_[p].begin() + static_cast<std::ptrdiff_t>(sent), seed.begin());
      std::fill(seed.begin() + static_cast<std::ptrdiff_t>(sent), seed.end(), 0);
      seed_bytes_[p] = sent;
    }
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
    if (printed_ && !ejected_) ejected_ = ejected_by_reset_ = true;
    reset_settings();
    cursor_y_ = 0;
  }

  // The page goes out; the settings stay for the next.
  void eject() {
    end_raster();
    if (printed_) ejected_ = true;
    cursor_y_ = 0;
  }

  const int page_width_;
  EscapeSequenceReader reader_{syntax};
  bool in_data_ = false;  // the bytes of a plane transfer

  int resolution_scale_ = 2;  // paper dots per raster dot
  int planes_ = 1;
  int width_setting_ = 0;   // ESC * r n S; 0 = to the right edge of the paper
  long height_setting_ = 0;  // ESC * r n T; 0 = no limit
  Compression compression_ = Compression::unencoded;
  int cursor_x_ = 0;       // paper dots
  int cursor_y_ = 0;       // paper rows
  bool raster_ = false;
  int raster_left_ = 0;
  int raster_width_ = 0;  // raster dots
  long rows_in_raster_ = 0;
  bool warned_height_ = false;
  bool printed_ = false;  // a row has been printed: a reset ejects the page
  bool ejected_ = false;
  bool ejected_by_reset_ = false;

  int plane_ = 0;  // plane the next transfer fills
  std::array<std::size_t, 3> plane_bytes_{};
  bool transfer_last_ = false;
  std::size_t remaining_ = 0;
  std::size_t received_ = 0;  // unencoded: bytes taken; compressed: the decoded row's length
  Decoder decoder_;
  std::array<std::vector<std::uint8_t>, 3> row_;
  std::array<std::vector<std::uint8_t>, 3> seed_;  // each plane's previous row, for delta rows
  std::array<std::size_t, 3> seed_bytes_{};
  std::vector<std::uint8_t> doubled_;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_paintjet_printer(const PageSetup& setup) {
  return std::make_unique<PaintjetPrinter>(setup);
}

}  // namespace printers
