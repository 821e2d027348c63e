#include "host/picture/png_writer.h"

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

void set_density(spng_ctx* ctx, PngDensity density) {
  if (density.x_dpi <= 0 || density.y_dpi <= 0) return;
  const auto per_metre = [](int dpi) { return static_cast<std::uint32_t>(std::lround(dpi / 0.0254)); };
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

// The palette of the whole picture, or false when it has more than 256 colours.
bool find_palette(int width, int height, const std::uint8_t* rgb, PaletteTable& table) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < pixels; ++i)
    if (table.index_of(colour_at(rgb + i * 3)) < 0) return false;
  return true;
}

// Few colours: indices of 1, 2, 4 or 8 bits, unfiltered, which is smaller than the full-colour
// rows and much quicker to compress.
void write_palette_png(std::ostream& out, int width, int height, const std::uint8_t* rgb, PaletteTable& table,
                       PngDensity density) {
  const int depth = table.count() <= 2 ? 1 : table.count() <= 4 ? 2 : table.count() <= 16 ? 4 : 8;
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!context) throw PictureError("out of memory");
  spng_ctx* ctx = context.get();
  check(spng_set_png_stream(ctx, write_bytes, &out));
  check(spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 6));
  check(spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING));
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  header.bit_depth = static_cast<std::uint8_t>(depth);
  header.color_type = SPNG_COLOR_TYPE_INDEXED;
  check(spng_set_ihdr(ctx, &header));
  spng_plte palette{};
  palette.n_entries = static_cast<std::uint32_t>(table.count());
  for (int i = 0; i < table.count(); ++i) {
    const std::uint32_t c = table.colour(i);
    palette.entries[i] = {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 0};
  }
  check(spng_set_plte(ctx, &palette));
  set_density(ctx, density);
  check(spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));

  const int per_byte = 8 / depth;
  std::vector<std::uint8_t> row((static_cast<std::size_t>(width) + per_byte - 1) / per_byte);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* px = rgb + static_cast<std::size_t>(y) * width * 3;
    // Indices shifted in from the right, a byte written whenever it is full; the last one of a
    // row moved up to its first pixel.
    unsigned byte = 0;
    int filled = 0;
    std::uint8_t* to = row.data();
    for (int x = 0; x < width; ++x, px += 3) {
      byte = (byte << depth) | static_cast<unsigned>(table.index_of(colour_at(px)));
      filled += depth;
      if (filled == 8) {
        *to++ = static_cast<std::uint8_t>(byte);
        byte = 0;
        filled = 0;
      }
    }
    if (filled) *to = static_cast<std::uint8_t>(byte << (8 - filled));
    check(spng_encode_row(ctx, row.data(), row.size()));
  }
  out.flush();
  if (!out) throw PictureError("cannot write PNG (output failed)");
}

}  // namespace

void write_png_rgb(std::ostream& out, int width, int height, const std::uint8_t* rgb, PngDensity density) {
  if (width > 0 && height > 0) {
    PaletteTable table;
    if (find_palette(width, height, rgb, table)) return write_palette_png(out, width, height, rgb, table, density);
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
