// PNG reader on libspng: every colour type and depth, transparency composited on white paper,
// 16-bit samples reduced to 8 bits with rounding. Non-interlaced pictures are decoded one row
// at a time as the job asks; interlaced ones need the whole decoded picture before the rows are
// complete.
#include <spng.h>

#include <memory>
#include <string>
#include <vector>

#include "host/picture/decoders.h"
#include "host/picture/interleave.h"
#include "host/picture/picture_error.h"
#include "host/picture/picture_reader.h"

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

// Decodes rows as they are asked for, reading the file through `input` as the rows need it.
// An interlaced picture has no complete row before its last pass, so it is decoded whole first.
class PngReader final : public PictureReader {
 public:
  explicit PngReader(Input& input) : input_(input) {
    // Chunk checksums still catch damaged data; the second checksum over the compressed stream
    // costs more than it adds.
    context_.reset(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (!context_) throw PictureError("out of memory");
    spng_ctx* ctx = context_.get();
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(ctx, std::size_t{64} << 20, std::size_t{64} << 20);
    check(spng_set_png_stream(ctx, read_stream, this));

    spng_ihdr header{};
    check(spng_get_ihdr(ctx, &header));
    check_picture_size(header.width, header.height, "PNG");
    width_ = static_cast<int>(header.width);
    height_ = static_cast<int>(header.height);
    wide_ = header.bit_depth == 16;
    spng_trns transparency{};
    const bool opaque = header.color_type != SPNG_COLOR_TYPE_GRAYSCALE_ALPHA &&
                        header.color_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA && spng_get_trns(ctx, &transparency) != 0;
    // Opaque 8-bit pictures need no compositing: plain RGB rows, split into planes.
    plain_ = opaque && !wide_;
    // RGB8 rows of an RGB8 file are the file's own rows; asking for them as they are skips a
    // per-pixel conversion.
    const bool as_stored = plain_ && header.color_type == SPNG_COLOR_TYPE_TRUECOLOR;
    const int format = wide_ ? SPNG_FMT_RGBA16 : as_stored ? SPNG_FMT_PNG : plain_ ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
    row_bytes_ = std::size_t{header.width} * (wide_ ? 8 : plain_ ? 3 : 4);
    interlaced_ = header.interlace_method != SPNG_INTERLACE_NONE;
    const std::uint64_t held = std::uint64_t{row_bytes_} * (interlaced_ ? header.height : 1);
    if (held > max_held_picture_bytes)
      throw PictureError("interlaced PNG picture too large to hold (" + std::to_string(width_) + " x " +
                         std::to_string(height_) + "; the limit is " + std::to_string(max_held_picture_bytes >> 20) +
                         " MiB decoded)");
    check(spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
    rows_.resize(static_cast<std::size_t>(held));
  }

  void read_line(std::uint8_t* line) override {
    if (interlaced_) {
      if (next_ == 0) decode_rows();
      convert(rows_.data() + row_bytes_ * static_cast<std::size_t>(next_), line);
    } else {
      decode_row(rows_.data());
      convert(rows_.data(), line);
    }
    ++next_;
  }

 private:
  static int read_stream(spng_ctx*, void* user, void* out, std::size_t length) {
    auto* reader = static_cast<PngReader*>(user);
    try {
      return reader->input_.read(out, length) == length ? 0 : SPNG_IO_EOF;
    } catch (const PictureError&) {
      return SPNG_IO_ERROR;
    }
  }

  // The next row the decoder gives; `row` is where it goes.
  int decode_row(std::uint8_t* row) {
    spng_row_info info{};
    int code = spng_get_row_info(context_.get(), &info);
    if (code == SPNG_EOI) throw PictureError("truncated PNG file");
    check(code);
    std::uint8_t* at = interlaced_ ? rows_.data() + row_bytes_ * info.row_num : row;
    code = spng_decode_row(context_.get(), at, row_bytes_);
    if (code != 0 && code != SPNG_EOI) fail(code);
    return code;
  }

  void decode_rows() {
    while (decode_row(nullptr) != SPNG_EOI) {
    }
  }

  void convert(const std::uint8_t* row, std::uint8_t* line) const {
    std::uint8_t* red = line;
    std::uint8_t* green = line + width_;
    std::uint8_t* blue = line + 2 * static_cast<std::size_t>(width_);
    if (plain_)
      split_rgb(row, width_, red, green, blue);
    else if (wide_)
      composite_row16(reinterpret_cast<const std::uint16_t*>(row), width_, red, green, blue);
    else
      composite_row8(row, width_, red, green, blue);
  }

  Input& input_;
  std::unique_ptr<spng_ctx, ContextDeleter> context_;
  bool wide_ = false, plain_ = false, interlaced_ = false;
  std::size_t row_bytes_ = 0;
  std::vector<std::uint8_t> rows_;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<PictureReader> open_png(Input& input) { return std::make_unique<PngReader>(input); }

}  // namespace host
