// PNM P1-P6 reader. The whole file is in memory; the header is parsed once and the raster is
// converted with one tight loop per line and sample size.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/picture/decoders.h"
#include "host/picture/interleave.h"
#include "host/picture/picture_error.h"

namespace host {
namespace {

bool is_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : data_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  const std::uint8_t* position() const { return data_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - data_); }

  // Skips white space and '#' comments (a comment runs to the end of its line).
  void skip_space() {
    while (data_ < end_) {
      if (*data_ == '#') {
        while (data_ < end_ && *data_ != '\n' && *data_ != '\r') ++data_;
      } else if (is_space(*data_)) {
        ++data_;
      } else {
        break;
      }
    }
  }

  // An unsigned decimal after optional white space and comments; `what` names it in errors.
  std::uint32_t number(const char* what, std::uint32_t limit) {
    skip_space();
    if (data_ == end_) throw PictureError(std::string("truncated PNM file (no ") + what + ")");
    if (*data_ < '0' || *data_ > '9') throw PictureError(std::string("corrupt PNM file (bad ") + what + ")");
    std::uint64_t value = 0;
    while (data_ < end_ && *data_ >= '0' && *data_ <= '9') {
      value = value * 10 + (*data_ - '0');
      if (value > limit) throw PictureError(std::string("corrupt PNM file (") + what + " out of range)");
      ++data_;
    }
    return static_cast<std::uint32_t>(value);
  }

  // One single-character bit of a P1 raster ('0' or '1'), white space and comments before it.
  std::uint8_t bit() {
    skip_space();
    if (data_ == end_) throw PictureError("truncated PNM raster");
    std::uint8_t c = *data_++;
    if (c != '0' && c != '1') throw PictureError("corrupt PNM raster (bad bit)");
    return c - '0';
  }

  // The single white-space character (or comment line) that ends the header.
  void end_of_header() {
    if (data_ == end_) throw PictureError("truncated PNM file (no raster)");
    if (*data_ == '#') {
      while (data_ < end_ && *data_ != '\n' && *data_ != '\r') ++data_;
      if (data_ < end_) ++data_;
      return;
    }
    if (!is_space(*data_)) throw PictureError("corrupt PNM header");
    ++data_;
  }

 private:
  const std::uint8_t* data_;
  const std::uint8_t* end_;
};

// Light value for each sample value 0..maxval, rounded to nearest; values above maxval are
// read as full light.
std::vector<std::uint8_t> scale_table(std::uint32_t maxval, std::size_t size) {
  std::vector<std::uint8_t> table(size, 255);
  for (std::uint32_t v = 0; v <= maxval && v < size; ++v) table[v] = static_cast<std::uint8_t>((v * 255u + maxval / 2) / maxval);
  return table;
}

void check_raster(std::size_t needed, std::size_t present) {
  if (present < needed)
    throw PictureError("truncated PNM raster (" + std::to_string(present) + " of " + std::to_string(needed) + " bytes)");
}

void read_bitmap_raw(const std::uint8_t* in, Picture& picture) {
  const int width = picture.width();
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  for (int y = 0; y < picture.height(); ++y, in += row_bytes) {
    std::uint8_t* red = picture.plane(y, 0);
    for (int x = 0; x < width; ++x) red[x] = (in[x >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255;
    std::memcpy(picture.plane(y, 1), red, width);
    std::memcpy(picture.plane(y, 2), red, width);
  }
}

template <bool wide>
void read_grey_raw(const std::uint8_t* in, const std::uint8_t* table, Picture& picture) {
  const int width = picture.width();
  for (int y = 0; y < picture.height(); ++y) {
    std::uint8_t* red = picture.plane(y, 0);
    for (int x = 0; x < width; ++x, in += wide ? 2 : 1) red[x] = table[wide ? (in[0] << 8 | in[1]) : in[0]];
    std::memcpy(picture.plane(y, 1), red, width);
    std::memcpy(picture.plane(y, 2), red, width);
  }
}

template <bool wide>
void read_colour_raw(const std::uint8_t* in, const std::uint8_t* table, Picture& picture) {
  const int width = picture.width();
  constexpr int step = wide ? 2 : 1;
  for (int y = 0; y < picture.height(); ++y) {
    std::uint8_t* red = picture.plane(y, 0);
    std::uint8_t* green = picture.plane(y, 1);
    std::uint8_t* blue = picture.plane(y, 2);
    for (int x = 0; x < width; ++x, in += 3 * step) {
      if constexpr (wide) {
        red[x] = table[in[0] << 8 | in[1]];
        green[x] = table[in[2] << 8 | in[3]];
        blue[x] = table[in[4] << 8 | in[5]];
      } else {
        red[x] = table[in[0]];
        green[x] = table[in[1]];
        blue[x] = table[in[2]];
      }
    }
  }
}

// The same for full-range 8-bit colour: a plain split of the interleaved samples.
void split_colour(const std::uint8_t* in, Picture& picture) {
  const int width = picture.width();
  for (int y = 0; y < picture.height(); ++y, in += 3 * static_cast<std::size_t>(width))
    split_rgb(in, width, picture.plane(y, 0), picture.plane(y, 1), picture.plane(y, 2));
}

void read_plain(Cursor& cursor, char kind, std::uint32_t maxval, Picture& picture) {
  const int width = picture.width();
  const int channels = kind == '3' ? 3 : 1;
  auto table = scale_table(maxval, std::size_t{maxval} + 1);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t rgb[3];
      if (kind == '1') {
        rgb[0] = cursor.bit() ? 0 : 255;
      } else {
        for (int c = 0; c < channels; ++c) {
          std::uint32_t v = cursor.number("sample", 65535);
          rgb[c] = v > maxval ? 255 : table[v];
        }
      }
      if (channels == 1) rgb[1] = rgb[2] = rgb[0];
      picture.set_pixel(x, y, rgb[0], rgb[1], rgb[2]);
    }
  }
}

}  // namespace

Picture decode_pnm(std::span<const std::uint8_t> bytes) {
  Cursor cursor(bytes.subspan(2));
  const char kind = static_cast<char>(bytes[1]);
  const bool bitmap = kind == '1' || kind == '4';
  std::uint32_t width = cursor.number("width", 65535);
  std::uint32_t height = cursor.number("height", 65535);
  check_picture_size(width, height, "PNM");
  std::uint32_t maxval = 1;
  if (!bitmap) {
    maxval = cursor.number("maxval", 65535);
    if (maxval == 0) throw PictureError("corrupt PNM file (maxval 0)");
  }
  const std::size_t pixels = std::size_t{width} * height;

  if (kind <= '3') {
    // Plain (ASCII) rasters need at least one character per sample.
    cursor.skip_space();
    const std::size_t samples = pixels * (kind == '3' ? 3 : 1);
    if (cursor.remaining() < samples) throw PictureError("truncated PNM raster");
    Picture picture(static_cast<int>(width), static_cast<int>(height));
    read_plain(cursor, kind, maxval, picture);
    return picture;
  }

  cursor.end_of_header();
  const std::uint8_t* raster = cursor.position();
  const std::size_t sample_bytes = maxval > 255 ? 2 : 1;
  if (kind == '4') {
    check_raster((std::size_t{width} + 7) / 8 * height, cursor.remaining());
    Picture picture(static_cast<int>(width), static_cast<int>(height));
    read_bitmap_raw(raster, picture);
    return picture;
  }
  const std::size_t channels = kind == '6' ? 3 : 1;
  check_raster(pixels * channels * sample_bytes, cursor.remaining());
  Picture picture(static_cast<int>(width), static_cast<int>(height));
  if (kind == '6' && maxval == 255) {
    split_colour(raster, picture);
    return picture;
  }
  auto table = scale_table(maxval, sample_bytes == 2 ? 65536 : 256);
  if (kind == '5') {
    sample_bytes == 2 ? read_grey_raw<true>(raster, table.data(), picture) : read_grey_raw<false>(raster, table.data(), picture);
  } else {
    sample_bytes == 2 ? read_colour_raw<true>(raster, table.data(), picture)
                      : read_colour_raw<false>(raster, table.data(), picture);
  }
  return picture;
}

}  // namespace host
