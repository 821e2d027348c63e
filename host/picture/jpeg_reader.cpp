// JPEG reader on TurboJPEG: colour and greyscale decode straight to RGB; CMYK (and YCCK) is
// decoded to its four inks and turned into light, taking the inverted samples Adobe writes.
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/picture/decoders.h"
#include "host/picture/interleave.h"
#include "host/picture/picture_error.h"

namespace host {
namespace {

struct HandleDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};

[[noreturn]] void fail(tjhandle handle) {
  throw PictureError(std::string("corrupt JPEG file (") + tjGetErrorStr2(handle) + ")");
}

// A decode that ran out of data is reported as a warning and filled with grey; that picture
// is not the one in the file, so it counts as an error. Other warnings are harmless.
bool truncated(tjhandle handle) { return std::strstr(tjGetErrorStr2(handle), "Premature end") != nullptr; }

}  // namespace

Picture decode_jpeg(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<void, HandleDeleter> owner(tjInitDecompress());
  if (!owner) throw PictureError("cannot start the JPEG decoder");
  tjhandle handle = owner.get();
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling,
                          &colourspace) != 0)
    fail(handle);
  check_picture_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), "JPEG");

  const bool inks = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
  const int pixel_format = inks ? TJPF_CMYK : TJPF_RGB;
  const int pixel_size = tjPixelSize[pixel_format];
  std::vector<std::uint8_t> decoded(static_cast<std::size_t>(width) * height * pixel_size);
  if (tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), decoded.data(), width, 0, height,
                    pixel_format, TJFLAG_ACCURATEDCT) != 0) {
    if (tjGetErrorCode(handle) == TJERR_FATAL) fail(handle);
    if (truncated(handle)) throw PictureError("truncated JPEG file");
  }

  Picture picture(width, height);
  const std::uint8_t* in = decoded.data();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* red = picture.plane(y, 0);
    std::uint8_t* green = picture.plane(y, 1);
    std::uint8_t* blue = picture.plane(y, 2);
    if (inks) {
      // Inverted CMYK: each sample is the light its ink lets through; black takes its share.
      for (int x = 0; x < width; ++x, in += 4) {
        const unsigned black = in[3];
        red[x] = static_cast<std::uint8_t>((in[0] * black + 127) / 255);
        green[x] = static_cast<std::uint8_t>((in[1] * black + 127) / 255);
        blue[x] = static_cast<std::uint8_t>((in[2] * black + 127) / 255);
      }
    } else {
      split_rgb(in, width, red, green, blue);
      in += 3 * static_cast<std::size_t>(width);
    }
  }
  return picture;
}

}  // namespace host
