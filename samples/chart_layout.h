#pragma once
// Layout of the colour test chart. Every area is given in fractions of the chart's width and
// height, so a test finds a patch on a printed page by scaling these to the printed size.
//
//   frame        solid black border around the whole chart
//   grey ramp    11 patches in a row, white to black in equal steps, outlined in black
//   colours      8 patches: red, green, blue, cyan, magenta, yellow, black, white, outlined
//   ramps        6 bands (red, green, blue, cyan, magenta, yellow): white -> colour -> black
//   fine lines   stripes 1, 2, 3 and 4 pixels wide: vertical on the left, horizontal on the right
//   gradient     a smooth photo-like scene: a four-colour wash with a shaded sphere
#include <array>
#include <cmath>
#include <cstdint>

namespace chart {

struct Rect {
  double left, top, right, bottom;  // fractions of width (left, right) and height (top, bottom)
};

struct PixelRect {
  int left, top, right, bottom;  // right and bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

struct Colour {
  std::uint8_t red, green, blue;
};

// The size the bundled samples/chart.png is made at.
inline constexpr int bundled_width = 1024;
inline constexpr int bundled_height = 1365;

// Inside the frame; everything outside it (and inside the chart) is black.
inline constexpr Rect frame_inside{0.0125, 0.0094, 0.9875, 0.9906};

inline constexpr double content_left = 0.04;
inline constexpr double content_right = 0.96;

inline constexpr int grey_steps = 11;
inline constexpr double grey_top = 0.04, grey_bottom = 0.16;

// Step 0 is white (255), the last step black (0).
constexpr std::uint8_t grey_value(int step) {
  return static_cast<std::uint8_t>((255 * (grey_steps - 1 - step) * 2 + (grey_steps - 1)) / (2 * (grey_steps - 1)));
}

constexpr Rect row_cell(int index, int count, double top, double bottom) {
  const double width = (content_right - content_left) / count;
  return {content_left + width * index, top, content_left + width * (index + 1), bottom};
}

constexpr Rect grey_patch(int step) { return row_cell(step, grey_steps, grey_top, grey_bottom); }

struct ColourPatch {
  const char* name;
  Colour colour;
};

inline constexpr std::array<ColourPatch, 8> colour_patches{{
    {"red", {255, 0, 0}},
    {"green", {0, 255, 0}},
    {"blue", {0, 0, 255}},
    {"cyan", {0, 255, 255}},
    {"magenta", {255, 0, 255}},
    {"yellow", {255, 255, 0}},
    {"black", {0, 0, 0}},
    {"white", {255, 255, 255}},
}};
inline constexpr double colour_top = 0.19, colour_bottom = 0.29;

constexpr Rect colour_patch(int index) {
  return row_cell(index, static_cast<int>(colour_patches.size()), colour_top, colour_bottom);
}

// Ramp k runs from white at its left end through colour_patches[k] at its middle to black.
inline constexpr int ramp_count = 6;
inline constexpr double ramps_top = 0.32, ramp_height = 0.03;

constexpr Rect colour_ramp(int index) {
  return {content_left, ramps_top + ramp_height * index, content_right, ramps_top + ramp_height * (index + 1)};
}

inline constexpr Rect vertical_lines{content_left, 0.53, 0.48, 0.65};
inline constexpr Rect horizontal_lines{0.52, 0.53, content_right, 0.65};
inline constexpr std::array<int, 4> line_widths{1, 2, 3, 4};  // chart pixels, black and white alike

inline constexpr Rect gradient{content_left, 0.68, content_right, 0.96};

// `rect` on a chart (or printed picture) of `width` x `height` pixels placed at (x, y).
inline PixelRect to_pixels(const Rect& rect, int width, int height, int x = 0, int y = 0) {
  return {x + static_cast<int>(std::lround(rect.left * width)), y + static_cast<int>(std::lround(rect.top * height)),
          x + static_cast<int>(std::lround(rect.right * width)), y + static_cast<int>(std::lround(rect.bottom * height))};
}

// The middle part of `rect`, `keep` of its size each way: where a measurement is safe from the
// blur and offsets at patch edges.
constexpr Rect middle(const Rect& rect, double keep = 0.6) {
  const double dx = (rect.right - rect.left) * (1 - keep) / 2;
  const double dy = (rect.bottom - rect.top) * (1 - keep) / 2;
  return {rect.left + dx, rect.top + dy, rect.right - dx, rect.bottom - dy};
}

}  // namespace chart
