#pragma once
// An 8-bit RGB picture held line by line in the layout of a module's line buffer: each line is
// `width` red samples, then `width` green, then `width` blue, so sending a line is one copy.
// Samples are light values: 0 = no light, 255 = full light.
#include <cstddef>
#include <cstdint>

#include "host/picture/page_buffer.h"

namespace host {

class Picture {
 public:
  static constexpr int plane_count = 3;  // 0 red, 1 green, 2 blue

  Picture() = default;
  Picture(int width, int height);  // samples left uninitialised

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  std::size_t line_size() const { return static_cast<std::size_t>(width_) * plane_count; }

  std::uint8_t* line(int y) { return samples_.data() + line_size() * static_cast<std::size_t>(y); }
  const std::uint8_t* line(int y) const { return samples_.data() + line_size() * static_cast<std::size_t>(y); }
  std::uint8_t* plane(int y, int p) { return line(y) + static_cast<std::size_t>(width_) * p; }
  const std::uint8_t* plane(int y, int p) const { return line(y) + static_cast<std::size_t>(width_) * p; }

  std::uint8_t sample(int x, int y, int p) const { return plane(y, p)[x]; }
  void set_pixel(int x, int y, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    plane(y, 0)[x] = red;
    plane(y, 1)[x] = green;
    plane(y, 2)[x] = blue;
  }
  void fill(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

 private:
  int width_ = 0;
  int height_ = 0;
  PageBuffer samples_;
};

}  // namespace host
