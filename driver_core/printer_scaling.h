#pragma once
// A printer that scales the picture itself is not sent the printed size but two numbers: the
// source lines its page's height holds at the picture's vertical scale, and a pixel's width
// relative to its height in 1/steps. It spreads that many lines over the page's height and draws
// each pixel shape / steps of a line's height wide, so the picture prints
//   source_height x page_height / lines_per_page   dots down and
//   source_width x shape / steps                   times a line's height across.
// Both numbers are rounded, so what prints can be a little larger than the output size.
#include <cstdint>

#include "driver_core/pipeline/fixed_point.h"
#include "driver_core/pipeline/scaling.h"

namespace driver {

struct PrinterScaling {
  std::int16_t lines_per_page;  // source lines that fill the page's height
  std::int16_t shape;           // a pixel's width relative to its height, in 1/steps
};

constexpr PrinterScaling printer_scaling(const ScaleGeometry& g, std::int16_t page_height, std::int16_t steps) {
  return PrinterScaling{
      mul_div_round(page_height, g.source_height, g.output_height),
      mul_div_round(mul_div_round(g.source_height, g.output_width, g.source_width), steps, g.output_height)};
}

// True when the picture the printer makes of `s` lies within page_width x page_height dots,
// compared exactly rather than in rounded dots.
constexpr bool prints_within(std::int16_t source_width, std::int16_t source_height, const PrinterScaling& s,
                             std::int16_t page_width, std::int16_t page_height, std::int16_t steps) {
  if (s.lines_per_page < 1 || s.shape < 0 || steps < 1) return false;
  const std::int64_t across = std::int64_t{source_width} * s.shape * page_height;
  return source_height <= s.lines_per_page && across <= std::int64_t{page_width} * steps * s.lines_per_page;
}

}  // namespace driver
