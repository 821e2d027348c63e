// PNG reader on libspng: every colour type and depth, transparency composited on white paper,
// 16-bit samples reduced to 8 bits with rounding. Non-interlaced pictures are decoded one row
// at a time; interlaced ones need the whole decoded picture before the rows are complete.
#include <spng.h>

#include <memory>
#include <string>
#include <vector>

#include "host/picture/decoders.h"
#include "host/picture/interleave.h"
#include "host/picture/picture_error.h"

namespace host {
namespace {

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

[[noreturn]] void fail(int code) {
  if (code == SPNG_IO_EOF) throw PictureError("truncated PNG file");
  throw PictureError(std::string("corrupt PNG file (") + spng_strerror(code) + ")");
}

void check(int code) {
  if (code != 0) fail(code);
}

// One RGBA8 row on white.
void composite_row8(const std::uint8_t* rgba, int width, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  for (int x = 0; x < width; ++x, rgba += 4) {
    const unsigned alpha = rgba[3];
    if (alpha == 255) {
      red[x] = rgba[0];
      green[x] = rgba[1];
      blue[x] = rgba[2];
    } else {
      const unsigned paper = 255 * (255 - alpha) + 127;
      red[x] = static_cast<std::uint8_t>((rgba[0] * alpha + paper) / 255);
      green[x] = static_cast<std::uint8_t>((rgba[1] * alpha + paper) / 255);
      blue[x] = static_cast<std::uint8_t>((rgba[2] * alpha + paper) / 255);
    }
  }
}

// One RGBA16 row on white, composited at 16 bits and rounded once to 8.
void composite_row16(const std::uint16_t* rgba, int width, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  constexpr std::uint64_t full = 65535;
  std::uint8_t* out[3] = {red, green, blue};
  for (int x = 0; x < width; ++x, rgba += 4) {
    const std::uint64_t alpha = rgba[3];
    for (int c = 0; c < 3; ++c) {
      if (alpha == full) {
        out[c][x] = static_cast<std::uint8_t>((rgba[c] * 255u + 32767u) / 65535u);
      } else {
        const std::uint64_t light = rgba[c] * alpha + full * (full - alpha);  // scale full * full
        out[c][x] = static_cast<std::uint8_t>((light * 255 + full * full / 2) / (full * full));
      }
    }
  }
}

}  // namespace

Picture decode_png(std::span<const std::uint8_t> bytes) {
  // Chunk checksums still catch damaged data; the second checksum over the compressed stream
  // costs more than it adds.
  std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  if (!context) throw PictureError("out of memory");
  spng_ctx* ctx = context.get();
  spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_set_chunk_limits(ctx, std::size_t{64} << 20, std::size_t{64} << 20);
  check(spng_set_png_buffer(ctx, bytes.data(), bytes.size()));

  spng_ihdr header{};
  check(spng_get_ihdr(ctx, &header));
  check_picture_size(header.width, header.height, "PNG");
  const int width = static_cast<int>(header.width);
  const int height = static_cast<int>(header.height);
  const bool wide = header.bit_depth == 16;
  spng_trns transparency{};
  const bool opaque = header.color_type != SPNG_COLOR_TYPE_GRAYSCALE_ALPHA &&
                      header.color_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA && spng_get_trns(ctx, &transparency) != 0;
  // Opaque 8-bit pictures need no compositing: plain RGB rows, split into planes.
  const bool plain = opaque && !wide;
  // RGB8 rows of an RGB8 file are the file's own rows; asking for them as they are skips a
  // per-pixel conversion.
  const bool as_stored = plain && header.color_type == SPNG_COLOR_TYPE_TRUECOLOR;
  const int format = wide ? SPNG_FMT_RGBA16 : as_stored ? SPNG_FMT_PNG : plain ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
  const std::size_t row_bytes = std::size_t{header.width} * (wide ? 8 : plain ? 3 : 4);

  check(spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
  const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
  std::vector<std::uint8_t> rows(row_bytes * (interlaced ? height : 1));

  Picture picture(width, height);
  auto convert = [&](int y, const std::uint8_t* row) {
    if (plain)
      split_rgb(row, width, picture.plane(y, 0), picture.plane(y, 1), picture.plane(y, 2));
    else if (wide)
      composite_row16(reinterpret_cast<const std::uint16_t*>(row), width, picture.plane(y, 0), picture.plane(y, 1),
                      picture.plane(y, 2));
    else
      composite_row8(row, width, picture.plane(y, 0), picture.plane(y, 1), picture.plane(y, 2));
  };

  for (;;) {
    spng_row_info info{};
    int code = spng_get_row_info(ctx, &info);
    if (code == SPNG_EOI) break;
    check(code);
    std::uint8_t* row = rows.data() + (interlaced ? row_bytes * info.row_num : 0);
    code = spng_decode_row(ctx, row, row_bytes);
    if (code != 0 && code != SPNG_EOI) fail(code);
    if (!interlaced) convert(static_cast<int>(info.row_num), row);
    if (code == SPNG_EOI) break;
  }
  if (interlaced)
    for (int y = 0; y < height; ++y) convert(y, rows.data() + row_bytes * y);
  return picture;
}

}  // namespace host
