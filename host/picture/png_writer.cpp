#include "host/picture/png_writer.h"

#include <libdeflate.h>
#include <spng.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/picture/interleave.h"
#include "host/picture/picture_error.h"

namespace host {

struct PngWriter::State {
  std::ostream& out;
  int width;
  int height;
  int rows_written = 0;
  spng_ctx* context = nullptr;

  State(std::ostream& stream, int w, int h) : out(stream), width(w), height(h) {}
  ~State() { spng_ctx_free(context); }
};

namespace {

int write_bytes(spng_ctx*, void* user, void* data, std::size_t length) {
  auto& out = *static_cast<std::ostream*>(user);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
  return out ? 0 : SPNG_IO_ERROR;
}

void check(int code) {
  if (code != 0 && code != SPNG_EOI) throw PictureError(std::string("cannot write PNG (") + spng_strerror(code) + ")");
}

std::uint32_t per_metre(int dpi) { return static_cast<std::uint32_t>(std::lround(dpi / 0.0254)); }

void set_density(spng_ctx* ctx, PngDensity density) {
  if (density.x_dpi <= 0 || density.y_dpi <= 0) return;
  spng_phys phys{per_metre(density.x_dpi), per_metre(density.y_dpi), 1};  // 1: the unit is the metre
  check(spng_set_phys(ctx, &phys));
}

}  // namespace

PngWriter::PngWriter(std::ostream& out, int width, int height, PngDensity density)
    : state_(std::make_unique<State>(out, width, height)) {
  if (width <= 0 || height <= 0) throw PictureError("cannot write a PNG without pixels");
  state_->context = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!state_->context) throw PictureError("out of memory");
  spng_ctx* ctx = state_->context;
  check(spng_set_png_stream(ctx, write_bytes, &out));
  // Pages of halftone dots are large and compress well at any level: a fast level keeps the
  // preview quick for a small cost in size.
  check(spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 3));
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  check(spng_set_ihdr(ctx, &header));
  set_density(ctx, density);
  check(spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
}

PngWriter::~PngWriter() = default;

void PngWriter::write_row(const std::uint8_t* rgb) {
  if (state_->rows_written >= state_->height) throw PictureError("PNG row beyond the last");
  check(spng_encode_row(state_->context, rgb, static_cast<std::size_t>(state_->width) * 3));
  ++state_->rows_written;
}

void PngWriter::finish() {
  if (state_->rows_written != state_->height) throw PictureError("PNG ended before its last row");
  state_->out.flush();
  if (!state_->out) throw PictureError("cannot write PNG (output failed)");
}

namespace {

// The colours of a picture that has few, each with its palette index, found through a small
// open-addressed table; pages of halftone dots have a handful (white, the inks and their
// overlaps), and runs of one colour skip the lookup.
class PaletteTable {
 public:
  static constexpr int max_colours = 256;

  // The index of `colour` (0xRRGGBB), added if new; -1 when the palette is full.
  int index_of(std::uint32_t colour) {
    if (colour == last_colour_) return last_index_;
    std::uint32_t slot = (colour * 0x9E3779B1u) >> (32 - kBits);
    while (keys_[slot] != kEmpty && keys_[slot] != colour) slot = (slot + 1) & (kSlots - 1);
    if (keys_[slot] == kEmpty) {
      if (count_ == max_colours) return -1;
      keys_[slot] = colour;
      values_[slot] = static_cast<std::uint8_t>(count_);
      colours_[count_++] = colour;
    }
    last_colour_ = colour;
    last_index_ = values_[slot];
    return last_index_;
  }
  int count() const { return count_; }
  std::uint32_t colour(int i) const { return colours_[i]; }

 private:
  static constexpr int kBits = 10;
  static constexpr std::uint32_t kSlots = 1u << kBits;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit colour has this key
  std::vector<std::uint32_t> keys_ = std::vector<std::uint32_t>(kSlots, kEmpty);
  std::vector<std::uint8_t> values_ = std::vector<std::uint8_t>(kSlots, 0);
  std::uint32_t colours_[max_colours] = {};
  int count_ = 0;
  std::uint32_t last_colour_ = kEmpty;
  int last_index_ = 0;
};

std::uint32_t colour_at(const std::uint8_t* px) {
  return static_cast<std::uint32_t>(px[0]) << 16 | static_cast<std::uint32_t>(px[1]) << 8 | px[2];
}

// Appends one chunk: its length, type, data and the CRC of type and data.
void put_chunk(std::string& png, const char (&type)[5], const std::uint8_t* data, std::size_t size) {
  const auto put32 = [&png](std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    png.append(b, 4);
  };
  put32(static_cast<std::uint32_t>(size));
  png.append(type, 4);
  std::uint32_t crc = libdeflate_crc32(0, type, 4);
  if (size) {
    png.append(reinterpret_cast<const char*>(data), size);
    crc = libdeflate_crc32(crc, data, size);
  }
  put32(crc);
}

void put_be32(std::uint8_t* to, std::uint32_t v) {
  to[0] = static_cast<std::uint8_t>(v >> 24);
  to[1] = static_cast<std::uint8_t>(v >> 16);
  to[2] = static_cast<std::uint8_t>(v >> 8);
  to[3] = static_cast<std::uint8_t>(v);
}

// Every pixel's palette index, one byte each, in rows that leave a byte in front for the row's
// filter type: `raw` is height rows of 1 + width bytes. False when the picture has more than 256
// colours. Each pixel is looked up once; the rows are packed to fewer bits afterwards in place.
bool index_pixels(int width, int height, const std::uint8_t* rgb, PaletteTable& table, std::vector<std::uint8_t>& raw) {
  const std::size_t stride = static_cast<std::size_t>(width) + 1;
  raw.resize(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* px = rgb + static_cast<std::size_t>(y) * width * 3;
    std::uint8_t* to = raw.data() + static_cast<std::size_t>(y) * stride;
    *to++ = 0;  // filter type None
    for (int x = 0; x < width; ++x, px += 3) {
      const int index = table.index_of(colour_at(px));
      if (index < 0) return false;
      to[x] = static_cast<std::uint8_t>(index);
    }
  }
  return true;
}

// Packs the rows of 8-bit indices in `raw` to `depth` bits, most significant first, each row
// still led by its filter byte; returns the packed size. A packed row never overtakes the row
// it is read from, so the packing runs in place.
std::size_t pack_rows(std::vector<std::uint8_t>& raw, int width, int height, int depth) {
  const std::size_t stride = static_cast<std::size_t>(width) + 1;
  if (depth == 8) return stride * static_cast<std::size_t>(height);
  const int per_byte = 8 / depth;
  const std::size_t packed = (static_cast<std::size_t>(width) + per_byte - 1) / per_byte + 1;
  std::uint8_t* data = raw.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = data + static_cast<std::size_t>(y) * stride + 1;
    std::uint8_t* to = data + static_cast<std::size_t>(y) * packed;
    *to++ = 0;
    int x = 0;
    for (; x + per_byte <= width; x += per_byte) {
      unsigned byte = 0;
      for (int k = 0; k < per_byte; ++k) byte = (byte << depth) | from[x + k];
      *to++ = static_cast<std::uint8_t>(byte);
    }
    if (x < width) {
      unsigned byte = 0;
      int filled = 0;
      for (; x < width; ++x, filled += depth) byte = (byte << depth) | from[x];
      *to = static_cast<std::uint8_t>(byte << (8 - filled));
    }
  }
  return packed * static_cast<std::size_t>(height);
}

// Few colours: indices of 1, 2, 4 or 8 bits, unfiltered, which is smaller than the full-colour
// rows and much quicker to compress. The whole image data is compressed in one call to
// libdeflate at kPaletteLevel, the PNG's chunks put together around it and written at once. On a
// B-size page of halftone dots level 4 takes 0.6 times level 6's time for a file 1.7% larger,
// still smaller than zlib's level 6 makes it; the levels above it cost far more for less.
constexpr int kPaletteLevel = 4;
constexpr std::size_t kIdatChunk = std::size_t{1} << 20;

void write_palette_png(std::ostream& out, int width, int height, std::vector<std::uint8_t>& raw,
                       const PaletteTable& table, PngDensity density) {
  const int depth = table.count() <= 2 ? 1 : table.count() <= 4 ? 2 : table.count() <= 16 ? 4 : 8;
  const std::size_t raw_size = pack_rows(raw, width, height, depth);

  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(kPaletteLevel), libdeflate_free_compressor);
  if (!compressor) throw PictureError("out of memory");
  std::vector<std::uint8_t> compressed(libdeflate_zlib_compress_bound(compressor.get(), raw_size));
  const std::size_t compressed_size =
      libdeflate_zlib_compress(compressor.get(), raw.data(), raw_size, compressed.data(), compressed.size());
  if (compressed_size == 0) throw PictureError("cannot write PNG (compression failed)");

  std::string png;
  png.reserve(compressed_size + compressed_size / kIdatChunk * 12 + 1024);
  png.append("\x89PNG\r\n\x1a\n", 8);
  std::uint8_t header[13] = {};
  put_be32(header, static_cast<std::uint32_t>(width));
  put_be32(header + 4, static_cast<std::uint32_t>(height));
  header[8] = static_cast<std::uint8_t>(depth);
  header[9] = 3;  // indexed colour; compression, filter and interlace methods 0
  put_chunk(png, "IHDR", header, sizeof header);
  std::uint8_t palette[3 * PaletteTable::max_colours];
  for (int i = 0; i < table.count(); ++i) {
    const std::uint32_t c = table.colour(i);
    palette[3 * i] = static_cast<std::uint8_t>(c >> 16);
    palette[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    palette[3 * i + 2] = static_cast<std::uint8_t>(c);
  }
  put_chunk(png, "PLTE", palette, static_cast<std::size_t>(table.count()) * 3);
  if (density.x_dpi > 0 && density.y_dpi > 0) {
    std::uint8_t phys[9];
    put_be32(phys, per_metre(density.x_dpi));
    put_be32(phys + 4, per_metre(density.y_dpi));
    phys[8] = 1;  // the unit is the metre
    put_chunk(png, "pHYs", phys, sizeof phys);
  }
  for (std::size_t at = 0; at < compressed_size; at += kIdatChunk)
    put_chunk(png, "IDAT", compressed.data() + at, std::min(kIdatChunk, compressed_size - at));
  put_chunk(png, "IEND", nullptr, 0);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  out.flush();
  if (!out) throw PictureError("cannot write PNG (output failed)");
}

}  // namespace

void write_png_rgb(std::ostream& out, int width, int height, const std::uint8_t* rgb, PngDensity density) {
  if (width > 0 && height > 0) {
    PaletteTable table;
    std::vector<std::uint8_t> raw;
    if (index_pixels(width, height, rgb, table, raw)) return write_palette_png(out, width, height, raw, table, density);
  }
  PngWriter writer(out, width, height, density);
  for (int y = 0; y < height; ++y) writer.write_row(rgb + static_cast<std::size_t>(y) * width * 3);
  writer.finish();
}

void write_png(std::ostream& out, const Picture& picture) {
  PngWriter writer(out, picture.width(), picture.height());
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width()) * 3);
  for (int y = 0; y < picture.height(); ++y) {
    merge_rgb(picture.plane(y, 0), picture.plane(y, 1), picture.plane(y, 2), picture.width(), row.data());
    writer.write_row(row.data());
  }
  writer.finish();
}

}  // namespace host
