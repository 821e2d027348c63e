// TIFF reader on libtiff's RGBA interface: any layout libtiff can turn into RGBA, first page
// only. The interface returns associated (premultiplied) alpha, so white paper adds 255 - alpha.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/picture/decoders.h"
#include "host/picture/picture_error.h"

namespace host {
namespace {

struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
  std::string first_error;
};

tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size < 0) return -1;
  std::size_t count = std::min(static_cast<std::size_t>(size), file->bytes.size() - std::min(file->offset, file->bytes.size()));
  if (count > 0) std::memcpy(buffer, file->bytes.data() + file->offset, count);
  file->offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  std::uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->offset : file->bytes.size();
  file->offset = static_cast<std::size_t>(base + offset);
  return file->offset;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

int keep_first_error(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* file = static_cast<MemoryFile*>(user);
  if (file->first_error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    file->first_error = text;
  }
  return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

Picture decode_tiff(std::span<const std::uint8_t> bytes) {
  MemoryFile file{bytes};
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_first_error, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
  auto error = [&file](const char* what) {
    std::string message = std::string("corrupt TIFF file (") + (file.first_error.empty() ? what : file.first_error) + ")";
    throw PictureError(message);
  };

  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "rm", &file, read_proc, write_proc, seek_proc,
                                                           close_proc, size_proc, map_proc, unmap_proc, options.get()));
  if (!tiff) error("cannot open");
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  check_picture_size(width, height, "TIFF");
  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), reason)) throw PictureError(std::string("unsupported TIFF picture (") + reason + ")");

  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) error("cannot decode");

  Picture picture(static_cast<int>(width), static_cast<int>(height));
  const std::uint32_t* in = raster.data();
  for (int y = 0; y < picture.height(); ++y) {
    std::uint8_t* red = picture.plane(y, 0);
    std::uint8_t* green = picture.plane(y, 1);
    std::uint8_t* blue = picture.plane(y, 2);
    for (int x = 0; x < picture.width(); ++x, ++in) {
      const unsigned paper = 255 - TIFFGetA(*in);
      red[x] = static_cast<std::uint8_t>(std::min(255u, TIFFGetR(*in) + paper));
      green[x] = static_cast<std::uint8_t>(std::min(255u, TIFFGetG(*in) + paper));
      blue[x] = static_cast<std::uint8_t>(std::min(255u, TIFFGetB(*in) + paper));
    }
  }
  return picture;
}

}  // namespace host
