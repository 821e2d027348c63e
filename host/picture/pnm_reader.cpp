// PNM (P1-P6) and PAM (P7) reader. The header is parsed byte by byte; the raster is read a row at
// a time and converted with one tight loop per sample size.
#include <cstring>
#include <string>
#include <vector>

#include "host/picture/decoders.h"
#include "host/picture/interleave.h"
#include "host/picture/picture_error.h"
#include "host/picture/picture_reader.h"

namespace host {
namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class Header {
 public:
  explicit Header(Input& input) : input_(input) {}

  int peek() {
    auto next = input_.peek(1);
    return next.empty() ? -1 : next[0];
  }
  int get() { return input_.get(); }

  // Skips white space and '#' comments (a comment runs to the end of its line).
  void skip_space() {
    for (int c = peek(); c >= 0; c = peek()) {
      if (c == '#') {
        while (c >= 0 && c != '\n' && c != '\r') c = get(), c = peek();
      } else if (is_space(c)) {
        get();
      } else {
        break;
      }
    }
  }

  // An unsigned decimal after optional white space and comments; `what` names it in errors.
  std::uint32_t number(const char* what, std::uint32_t limit) {
    skip_space();
    int c = peek();
    if (c < 0) throw PictureError(std::string("truncated PNM file (no ") + what + ")");
    if (c < '0' || c > '9') throw PictureError(std::string("corrupt PNM file (bad ") + what + ")");
    std::uint64_t value = 0;
    for (; c >= '0' && c <= '9'; c = peek()) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > limit) throw PictureError(std::string("corrupt PNM file (") + what + " out of range)");
      get();
    }
    return static_cast<std::uint32_t>(value);
  }

  // One single-character bit of a P1 raster ('0' or '1'), white space and comments before it.
  std::uint8_t bit() {
    skip_space();
    const int c = get();
    if (c < 0) throw PictureError("truncated PNM raster");
    if (c != '0' && c != '1') throw PictureError("corrupt PNM raster (bad bit)");
    return static_cast<std::uint8_t>(c - '0');
  }

  // The single white-space character (or comment line) that ends the header.
  void end_of_header() {
    const int c = get();
    if (c < 0) throw PictureError("truncated PNM file (no raster)");
    if (c == '#') {
      for (int d = get(); d >= 0 && d != '\n' && d != '\r'; d = get()) {
      }
      return;
    }
    if (!is_space(c)) throw PictureError("corrupt PNM header");
  }

  // One line of a PAM header, without its line end; false at the end of the input.
  bool line(std::string& text) {
    text.clear();
    for (int c = get(); c >= 0; c = get()) {
      if (c == '\n') return true;
      if (text.size() > 1000) throw PictureError("corrupt PAM header (line too long)");
      text.push_back(static_cast<char>(c));
    }
    return !text.empty();
  }

 private:
  Input& input_;
};

// Light value for each sample value 0..maxval, rounded to nearest; values above maxval are
// read as full light.
std::vector<std::uint8_t> scale_table(std::uint32_t maxval, std::size_t size) {
  std::vector<std::uint8_t> table(size, 255);
  for (std::uint32_t v = 0; v <= maxval && v < size; ++v) table[v] = static_cast<std::uint8_t>((v * 255u + maxval / 2) / maxval);
  return table;
}

// What one raster row holds.
struct Layout {
  char kind;               // '1'..'7'
  std::uint32_t maxval;    // 1 for bitmaps
  int depth;               // samples per pixel: 1 grey, 2 grey and alpha, 3 colour, 4 colour and alpha
  std::size_t sample_bytes;
};

class PnmReader final : public PictureReader {
 public:
  PnmReader(Input& input, Header header, int width, int height, Layout layout)
      : input_(input), header_(header), layout_(layout) {
    width_ = width;
    height_ = height;
    table_ = scale_table(layout.maxval, layout.sample_bytes == 2 ? 65536 : 256);
    if (layout.kind == '4')
      row_.resize((static_cast<std::size_t>(width) + 7) / 8);
    else if (layout.kind >= '4')
      row_.resize(static_cast<std::size_t>(width) * layout.depth * layout.sample_bytes);
  }

  void read_line(std::uint8_t* line) override {
    std::uint8_t* red = line;
    std::uint8_t* green = line + width_;
    std::uint8_t* blue = line + 2 * static_cast<std::size_t>(width_);
    if (layout_.kind <= '3') {
      read_plain(red, green, blue);
    } else {
      if (input_.read(row_.data(), row_.size()) != row_.size())
        throw PictureError("truncated " + std::string(layout_.kind == '7' ? "PAM" : "PNM") + " raster (line " +
                           std::to_string(line_number_ + 1) + " of " + std::to_string(height_) + ")");
      convert(red, green, blue);
    }
    ++line_number_;
  }

 private:
  std::uint32_t sample(const std::uint8_t* in) const { return layout_.sample_bytes == 2 ? (in[0] << 8 | in[1]) : in[0]; }

  void read_plain(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
    const int channels = layout_.kind == '3' ? 3 : 1;
    for (int x = 0; x < width_; ++x) {
      std::uint8_t rgb[3];
      if (layout_.kind == '1') {
        rgb[0] = header_.bit() ? 0 : 255;
      } else {
        for (int c = 0; c < channels; ++c) {
          const std::uint32_t v = header_.number("sample", 65535);
          rgb[c] = v > layout_.maxval ? 255 : table_[v];
        }
      }
      if (channels == 1) rgb[1] = rgb[2] = rgb[0];
      red[x] = rgb[0];
      green[x] = rgb[1];
      blue[x] = rgb[2];
    }
  }

  void convert(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) const {
    const std::uint8_t* in = row_.data();
    const std::size_t w = static_cast<std::size_t>(width_);
    if (layout_.kind == '4') {
      for (std::size_t x = 0; x < w; ++x) red[x] = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
    } else if (layout_.depth == 3 && layout_.maxval == 255 && layout_.sample_bytes == 1) {
      split_rgb(in, width_, red, green, blue);
      return;
    } else {
      const std::size_t step = layout_.sample_bytes;
      const int depth = layout_.depth;
      const bool colour = depth >= 3;
      const bool alpha = depth == 2 || depth == 4;
      const std::uint32_t full = layout_.maxval;
      for (std::size_t x = 0; x < w; ++x, in += depth * step) {
        std::uint8_t* out[3] = {red, green, blue};
        const std::uint32_t a = alpha ? std::min(sample(in + (depth - 1) * step), full) : full;
        for (int c = 0; c < (colour ? 3 : 1); ++c) {
          std::uint32_t v = sample(in + c * step);
          if (alpha && a != full) {
            // On white paper: the sample where it is opaque, full light where it is clear.
            v = static_cast<std::uint32_t>((std::uint64_t{std::min(v, full)} * a + std::uint64_t{full} * (full - a) + full / 2) / full);
          }
          out[c][x] = table_[v];
        }
      }
      if (colour) return;
    }
    std::memcpy(green, red, w);
    std::memcpy(blue, red, w);
  }

  Input& input_;
  Header header_;
  Layout layout_;
  std::vector<std::uint8_t> table_;
  std::vector<std::uint8_t> row_;
  int line_number_ = 0;
};

std::unique_ptr<PictureReader> open_pam(Input& input, Header header) {
  std::uint32_t width = 0, height = 0, depth = 0, maxval = 0;
  bool ended = false;
  std::string text;
  header.get();  // the line end after "P7"
  while (header.line(text)) {
    if (text.empty() || text[0] == '#') continue;
    const auto space = text.find_first_of(" \t");
    const std::string key = text.substr(0, space);
    if (key == "ENDHDR") {
      ended = true;
      break;
    }
    if (key == "TUPLTYPE") continue;
    // A key followed by blanks and nothing else has an empty value, not one past the line's end.
    const auto value_start = space == std::string::npos ? std::string::npos : text.find_first_not_of(" \t", space);
    const std::string value = value_start == std::string::npos ? "" : text.substr(value_start);
    char* end = nullptr;
    const unsigned long number = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || (*end != '\0' && !is_space(*end)) || number > 0xFFFFFFFFul)
      throw PictureError("corrupt PAM header (bad " + key + ")");
    if (key == "WIDTH") width = static_cast<std::uint32_t>(number);
    else if (key == "HEIGHT") height = static_cast<std::uint32_t>(number);
    else if (key == "DEPTH") depth = static_cast<std::uint32_t>(number);
    else if (key == "MAXVAL") maxval = static_cast<std::uint32_t>(number);
    else throw PictureError("corrupt PAM header (unknown " + key + ")");
  }
  if (!ended) throw PictureError("truncated PAM header (no ENDHDR)");
  check_picture_size(width, height, "PAM");
  if (depth < 1 || depth > 4) throw PictureError("unsupported PAM picture (depth " + std::to_string(depth) + ")");
  if (maxval == 0 || maxval > 65535) throw PictureError("corrupt PAM file (maxval " + std::to_string(maxval) + ")");
  const Layout layout{'7', maxval, static_cast<int>(depth), std::size_t{maxval > 255 ? 2u : 1u}};
  return std::make_unique<PnmReader>(input, header, static_cast<int>(width), static_cast<int>(height), layout);
}

}  // namespace

std::unique_ptr<PictureReader> open_pnm(Input& input) {
  Header header(input);
  header.get();
  const char kind = static_cast<char>(header.get());
  if (kind == '7') return open_pam(input, header);
  const bool bitmap = kind == '1' || kind == '4';
  // The size limit is applied once both sides are known, so its message can name it.
  const std::uint32_t width = header.number("width", 0xFFFFFFFFu);
  const std::uint32_t height = header.number("height", 0xFFFFFFFFu);
  check_picture_size(width, height, "PNM");
  std::uint32_t maxval = 1;
  if (!bitmap) {
    maxval = header.number("maxval", 65535);
    if (maxval == 0) throw PictureError("corrupt PNM file (maxval 0)");
  }
  const int depth = kind == '3' || kind == '6' ? 3 : 1;
  if (kind <= '3') {
    header.skip_space();
    if (header.peek() < 0) throw PictureError("truncated PNM raster");
  } else {
    header.end_of_header();
  }
  const Layout layout{kind, maxval, depth, std::size_t{maxval > 255 ? 2u : 1u}};
  return std::make_unique<PnmReader>(input, header, static_cast<int>(width), static_cast<int>(height), layout);
}

}  // namespace host
