// The packet protocol of the colour printer:
//   05                    wake-up (optional)
//   14 L fields... C 02   print request. The low six bits of L count the bytes from 14 up to the
//                         checksum C = (their sum AND 7F) OR 80. Each field is a number: a first
//                         byte 11xxxxxx and any 10xxxxxx bytes after it, six bits each. The fields
//                         in order: width in pixels, lines per page, handshake, number of prints,
//                         pixel shape, pixel format, data order, interpolation, colour mode,
//                         colour conversion, colour manipulation, inversion, orientation, media.
//   pixels... 02          one line: width pixels in the pixel format, then the line end; as many
//                         lines as the request's lines per page
//   01                    end of the job, after the last line
// Pixel formats: 0B one byte (two bits each of red, green, blue in bits 5-0), 0C two bytes (four
// bits each in the low twelve, high byte first), 0D three bytes (red, green, blue). Samples are
// light values. Pixel shape 0 means square pixels; otherwise bit 12 marks it given and the low
// twelve bits are the width of a pixel relative to its height in 1/32. Lines per page fill the
// page's height; interpolation 3 instead fits the whole picture to the page. Colour mode with bit
// 4 set prints grey. The picture is centred across the page.
#include "printers/contone/tek4693_printer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "driver_core/pipeline/grey_weights.h"
#include "printers/ink_printer.h"

namespace printers {
namespace {

constexpr std::uint8_t wake_up = 0x05;
constexpr std::uint8_t request = 0x14;
constexpr std::uint8_t line_end = 0x02;
constexpr std::uint8_t job_end = 0x01;
constexpr std::size_t field_count = 14;

enum Field : std::size_t { width, lines, handshake, prints, shape, format, order, interpolation, mode };

class Tek4693Printer final : public InkPrinter {
 public:
  explicit Tek4693Printer(const PageSetup& setup) : InkPrinter(setup, setup.page_width) {}

  Page finish() override {
    if (state_ == State::in_request)
      fail(offset_, "stream ended inside the print request begun at offset " + std::to_string(command_offset_));
    else if (ended_early()) {
      warn(offset_ - 1, "the job ended after " + std::to_string(line_) + " of its " + std::to_string(lines_per_page_) +
                            " lines: its last byte, 01, is taken for the end code");
      if (tracing()) report(offset_, "end of job (01) after line " + std::to_string(line_));
    }
    else if (state_ == State::in_line || state_ == State::at_line_end)
      fail(offset_, "stream ended inside line " + std::to_string(line_));
    else if (state_ == State::between_lines)
      fail(offset_, "stream ended without the end code (01)");
    return render();
  }

 private:
  enum class State { idle, in_request, between_lines, in_line, at_line_end, done };

  bool in_data() const override { return state_ == State::in_line; }

  // A job stopped short (Esc) ends with its end code where a line would start. Mid-stream that
  // byte is a sample, but when it is the stream's last byte there is no line for it to begin.
  bool ended_early() const {
    return (state_ == State::in_line || state_ == State::at_line_end) && filled_ == 1 && row_[0] == job_end;
  }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    const std::size_t n = std::min(available, row_.size() - filled_);
    std::copy_n(data, n, row_.begin() + static_cast<long>(filled_));
    filled_ += n;
    offset_ += n;
    if (filled_ == row_.size()) state_ = State::at_line_end;
    return n;
  }

  void step(std::uint8_t b) override {
    switch (state_) {
      case State::idle:
        command_offset_ = offset_;
        if (b == wake_up) {
          if (tracing()) report(offset_ + 1, "wake-up (05)");
          return;
        }
        if (b != request) return fail(offset_, "byte " + hex_byte(b) + " where a print request (14) was expected");
        packet_.assign(1, b);
        state_ = State::in_request;
        return;
      case State::in_request:
        packet_.push_back(b);
        if (packet_.size() == 2) {
          if ((b & 0xC0) != 0xC0 || (b & 0x3F) < 4) return fail(offset_, "bad request length byte " + hex_byte(b));
          covered_ = b & 0x3F;
        }
        if (packet_.size() == covered_ + 2) return take_request();
        return;
      case State::between_lines:
        // The request says how many lines come: the printer counts them, so until the last one
        // the first byte of a line is a sample like any other, 01 included (a white-to-black
        // gradient starts lines with it). Only after the last line is 01 the end code.
        if (b == job_end && line_ >= lines_per_page_) {
          state_ = State::done;
          if (tracing()) report(offset_ + 1, "end of job (01)");
          return;
        }
        row_[0] = b;
        filled_ = 1;
        state_ = row_.size() == 1 ? State::at_line_end : State::in_line;
        return;
      case State::at_line_end:
        if (b != line_end)
          return fail(offset_, "line " + std::to_string(line_) + " is longer than its " + std::to_string(pixel_width_) +
                                   " pixels: " + hex_byte(b) + " where the line end (02) was expected");
        print_line();
        if (tracing() && !error_)
          report_marked(offset_ + 1, "line " + std::to_string(line_ + 1) + " of " + std::to_string(lines_per_page_) + ": " +
                                         std::to_string(pixel_width_) + " pixels and the line end (02)");
        ++line_;
        state_ = State::between_lines;
        return;
      case State::in_line:
        return;
      case State::done:
        if (b == wake_up) {
          if (tracing()) report(offset_ + 1, "wake-up (05)");
          return;
        }
        if (b == request && next_job()) return;
        return fail(offset_, "byte " + hex_byte(b) + " after the end of the job");
    }
  }

  void take_request() {
    unsigned sum = 0;
    for (std::size_t i = 0; i < covered_; ++i) sum += packet_[i];
    if (packet_[covered_] != ((sum & 0x7F) | 0x80))
      return fail(offset_, "print request checksum " + hex_byte(packet_[covered_]) + ", expected " +
                               hex_byte(static_cast<std::uint8_t>((sum & 0x7F) | 0x80)));
    if (packet_[covered_ + 1] != line_end) return fail(offset_, "print request does not end with the line end (02)");
    std::vector<long> fields;
    for (std::size_t i = 2; i < covered_; ++i) {
      const std::uint8_t b = packet_[i];
      if ((b & 0xC0) == 0xC0)
        fields.push_back(b & 0x3F);
      else if ((b & 0xC0) == 0x80 && !fields.empty() && fields.back() <= 0xFFFF >> 6)
        fields.back() = (fields.back() << 6) | (b & 0x3F);
      else if ((b & 0xC0) == 0x80 && !fields.empty())
        return fail(offset_, "number at " + std::to_string(i) + " of the print request is larger than 16 bits");
      else
        return fail(offset_, "byte " + hex_byte(b) + " at " + std::to_string(i) + " of the print request is no number");
    }
    if (fields.size() < field_count)
      return fail(offset_, "print request with " + std::to_string(fields.size()) + " fields, " + std::to_string(field_count) + " expected");
    pixel_width_ = static_cast<int>(fields[width]);
    lines_per_page_ = static_cast<int>(fields[lines]);
    if (pixel_width_ < 1 || lines_per_page_ < 1) return fail(offset_, "print request with an empty picture");
    switch (fields[format]) {
      case 0x0B: bytes_per_pixel_ = 1; break;
      case 0x0C: bytes_per_pixel_ = 2; break;
      case 0x0D: bytes_per_pixel_ = 3; break;
      default: return fail(offset_, "unknown pixel format " + std::to_string(fields[format]));
    }
    grey_ = (fields[mode] & 0x10) != 0;
    const long shape_field = fields[shape];
    const double shape_ratio = shape_field == 0 ? 1.0 : static_cast<double>(shape_field & 0xFFF) / 32.0;
    if (shape_ratio <= 0) return fail(offset_, "pixel shape of zero width");
    // Rows per line so that the lines per page fill the page; interpolation 3 fits the picture.
    double scale = static_cast<double>(page_.height()) / lines_per_page_;
    if (fields[interpolation] == 3) scale = std::min(scale, page_.width() / (pixel_width_ * shape_ratio));
    y_scale_ = scale;
    const double across = pixel_width_ * shape_ratio * scale;
    if (across > 16.0 * page_.width() + 16) return fail(offset_, "the picture would print many times wider than the page");
    printed_width_ = std::max(1, static_cast<int>(across + 0.5));
    left_ = std::max(0, (page_.width() - printed_width_) / 2);
    if (printed_width_ > page_.width()) warn(offset_, "the picture is wider than the page: its sides are cut");
    row_.assign(static_cast<std::size_t>(pixel_width_) * bytes_per_pixel_, 0);
    rgb_.assign(3 * static_cast<std::size_t>(pixel_width_), 0);
    scaled_.assign(3 * static_cast<std::size_t>(printed_width_), 0);
    line_ = 0;
    state_ = State::between_lines;
    if (tracing())
      report(offset_ + 1, "print request: " + std::to_string(lines_per_page_) + " lines of " + std::to_string(pixel_width_) +
                              " pixels, " + std::to_string(bytes_per_pixel_) + " bytes a pixel, " +
                              (grey_ ? "grey" : "colour") + ", printed " + std::to_string(printed_width_) +
                              " dots wide at x " + std::to_string(left_));
  }

  void decode_row() {
    for (int i = 0; i < pixel_width_; ++i) {
      const std::uint8_t* p = &row_[static_cast<std::size_t>(i) * bytes_per_pixel_];
      std::uint8_t r, g, b;
      if (bytes_per_pixel_ == 3) {
        r = p[0], g = p[1], b = p[2];
      } else if (bytes_per_pixel_ == 2) {
        r = static_cast<std::uint8_t>((p[0] & 0x0F) * 17), g = static_cast<std::uint8_t>((p[1] >> 4) * 17),
        b = static_cast<std::uint8_t>((p[1] & 0x0F) * 17);
      } else {
        r = static_cast<std::uint8_t>(((p[0] >> 4) & 3) * 85), g = static_cast<std::uint8_t>(((p[0] >> 2) & 3) * 85),
        b = static_cast<std::uint8_t>((p[0] & 3) * 85);
      }
      if (grey_) r = g = b = driver::grey_of_sum(r, g, b);
      rgb_[3 * i] = r, rgb_[3 * i + 1] = g, rgb_[3 * i + 2] = b;
    }
  }

  void print_line() {
    if (line_ >= lines_per_page_ && !warned_extra_) {
      warned_extra_ = true;
      warn(offset_, "more lines than the print request's " + std::to_string(lines_per_page_) + " lines per page");
    }
    decode_row();
    for (int x = 0; x < printed_width_; ++x) {
      const std::size_t s = static_cast<std::size_t>(static_cast<long>(x) * pixel_width_ / printed_width_);
      std::copy_n(&rgb_[3 * s], 3, &scaled_[3 * static_cast<std::size_t>(x)]);
    }
    const int first = static_cast<int>(line_ * y_scale_ + 0.5);
    const int end = static_cast<int>((line_ + 1) * y_scale_ + 0.5);
    const int visible = std::min(printed_width_, page_.width());
    const LightRun run{scaled_.data(), scaled_.data() + 1, scaled_.data() + 2, static_cast<std::size_t>(visible), 3};
    for (int y = first; y < end; ++y)
      if (!place_light(y, left_, run, offset_)) return;
  }

  State state_ = State::idle;
  std::size_t command_offset_ = 0;
  std::vector<std::uint8_t> packet_;
  std::size_t covered_ = 0;
  int pixel_width_ = 0, lines_per_page_ = 0, bytes_per_pixel_ = 3, printed_width_ = 0, left_ = 0, line_ = 0;
  double y_scale_ = 1;
  bool grey_ = false, warned_extra_ = false;
  std::vector<std::uint8_t> row_, rgb_, scaled_;
  std::size_t filled_ = 0;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_tek4693_printer(const PageSetup& setup) {
  return std::make_unique<Tek4693Printer>(setup);
}

}  // namespace printers
