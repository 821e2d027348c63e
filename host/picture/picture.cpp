/*
 * Allocates a picture's samples in one block and paints it in one colour, plane by plane within
 * each line.
 */
#include "host/picture/picture.h"

#include <cstring>

#include "host/picture/picture_error.h"

namespace host {

Picture::Picture(int width, int height) : width_(width), height_(height) {
  // Checked before allocating: a negative size would turn huge when converted to std::size_t.
  if (width <= 0 || height <= 0) throw PictureError("picture has no pixels");
  samples_ = PageBuffer::allocate(line_size() * static_cast<std::size_t>(height));
}

void Picture::fill(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  for (int y = 0; y < height_; ++y) {
    std::memset(plane(y, 0), red, width_);
    std::memset(plane(y, 1), green, width_);
    std::memset(plane(y, 2), blue, width_);
  }
}

}  // namespace host
