#pragma once
// What a module file says about where its picture lands, for the host.
#include <cstdint>

namespace driver {

// How a module lays the picture on the page, so that the host can fit the picture to the paper
// and tell the user what happened to it.
struct PageLayout {
  // BeginJob places the picture at x_position, y_position (position_default: where the module
  // chooses); false: the module places it itself and the positions have no effect.
  bool reads_position = false;
  // Dots past output_width a printed line may carry, and printed lines past output_height a pass
  // may send: the scaling walks may end one step beyond the output size.
  std::uint8_t extra_dots = 0;
  std::uint8_t extra_lines = 0;
  // 0: the picture prints at output_width x output_height. n: the printer scales the picture
  // itself from the lines per page and a pixel shape in 1/n the module sends (printer_scaling.h),
  // which may print it a little larger: the host checks what the printer makes of its size.
  std::uint8_t shape_steps = 0;
};

}  // namespace driver
