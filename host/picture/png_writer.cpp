#include "host/picture/png_writer.h"

#include <spng.h>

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

}  // namespace

PngWriter::PngWriter(std::ostream& out, int width, int height) : state_(std::make_unique<State>(out, width, height)) {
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

void write_png_rgb(std::ostream& out, int width, int height, const std::uint8_t* rgb) {
  PngWriter writer(out, width, height);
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
