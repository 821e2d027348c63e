#include "samples/chart.h"

#include <algorithm>
#include <cmath>

#include "samples/chart_layout.h"

namespace chart {
namespace {

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void fill(host::Picture& picture, const PixelRect& area, Colour colour) {
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) picture.set_pixel(x, y, colour.red, colour.green, colour.blue);
}

// White -> colour over the first half, colour -> black over the second.
Colour ramp_colour(Colour base, double t) {
  auto channel = [t](std::uint8_t c) {
    return t < 0.5 ? to_byte(255 + (c - 255) * (t * 2)) : to_byte(c * (1 - (t - 0.5) * 2));
  };
  return {channel(base.red), channel(base.green), channel(base.blue)};
}

void draw_ramp(host::Picture& picture, const PixelRect& area, Colour base) {
  for (int x = area.left; x < area.right; ++x) {
    const double t = area.width() > 1 ? static_cast<double>(x - area.left) / (area.width() - 1) : 0;
    fill(picture, {x, area.top, x + 1, area.bottom}, ramp_colour(base, t));
  }
}

// Groups of black and white stripes, one group per line width, side by side along the stripes'
// normal.
void draw_lines(host::Picture& picture, const PixelRect& area, bool vertical) {
  const int length = vertical ? area.width() : area.height();
  const int group = length / static_cast<int>(line_widths.size());
  for (std::size_t g = 0; g < line_widths.size(); ++g) {
    const int start = static_cast<int>(g) * group;
    for (int i = 0; i < group; ++i) {
      const bool black = (i / line_widths[g]) % 2 == 0 && i < group - line_widths[g];
      const std::uint8_t v = black ? 0 : 255;
      const PixelRect stripe = vertical ? PixelRect{area.left + start + i, area.top, area.left + start + i + 1, area.bottom}
                                        : PixelRect{area.left, area.top + start + i, area.right, area.top + start + i + 1};
      fill(picture, stripe, {v, v, v});
    }
  }
}

// A four-colour wash (sky blue, warm orange, deep green, dusk purple at the corners) and a lit
// sphere with a soft shadow: smooth tones in every hue, as a photograph has them.
void draw_gradient(host::Picture& picture, const PixelRect& area) {
  const double corners[4][3] = {{110, 170, 235}, {250, 180, 90}, {40, 110, 60}, {120, 70, 140}};
  const double cx = 0.62, cy = 0.5, radius = 0.32;  // sphere, in fractions of the area's height
  const double aspect = static_cast<double>(area.width()) / area.height();
  for (int y = area.top; y < area.bottom; ++y) {
    const double v = static_cast<double>(y - area.top) / std::max(1, area.height() - 1);
    for (int x = area.left; x < area.right; ++x) {
      const double u = static_cast<double>(x - area.left) / std::max(1, area.width() - 1);
      double rgb[3];
      for (int c = 0; c < 3; ++c)
        rgb[c] = (corners[0][c] * (1 - u) + corners[1][c] * u) * (1 - v) + (corners[2][c] * (1 - u) + corners[3][c] * u) * v;
      const double dx = (u * aspect - cx * aspect) / radius, dy = (v - cy) / radius;
      const double d2 = dx * dx + dy * dy;
      // Shadow below and right of the sphere, soft edged.
      const double sx = dx - 0.35, sy = (dy - 0.9) * 2.2;
      const double shadow = 1 - 0.45 * std::exp(-(sx * sx + sy * sy) * 1.5);
      for (double& c : rgb) c *= shadow;
      if (d2 < 1) {
        const double dz = std::sqrt(1 - d2);
        const double light = std::max(0.0, (-0.45 * dx - 0.55 * dy + 0.70 * dz));
        const double highlight = std::pow(light, 24);
        const double body[3] = {205, 60, 45};
        const double edge = std::clamp((1 - d2) * 40, 0.0, 1.0);  // a smoothed rim
        for (int c = 0; c < 3; ++c) {
          const double lit = body[c] * (0.18 + 0.82 * light) + 255 * 0.8 * highlight;
          rgb[c] = rgb[c] * (1 - edge) + lit * edge;
        }
      }
      picture.set_pixel(x, y, to_byte(rgb[0]), to_byte(rgb[1]), to_byte(rgb[2]));
    }
  }
}

// A thin black outline just outside a row of patches, so that its white patch shows.
void outline(host::Picture& picture, const PixelRect& row) {
  const int t = std::max(1, picture.width() / 512);
  fill(picture, {row.left - t, row.top - t, row.right + t, row.top}, {0, 0, 0});
  fill(picture, {row.left - t, row.bottom, row.right + t, row.bottom + t}, {0, 0, 0});
  fill(picture, {row.left - t, row.top, row.left, row.bottom}, {0, 0, 0});
  fill(picture, {row.right, row.top, row.right + t, row.bottom}, {0, 0, 0});
}

}  // namespace

host::Picture make_chart(int width, int height) {
  host::Picture picture(width, height);
  picture.fill(0, 0, 0);
  fill(picture, to_pixels(frame_inside, width, height), {255, 255, 255});
  outline(picture, to_pixels({content_left, grey_top, content_right, grey_bottom}, width, height));
  outline(picture, to_pixels({content_left, colour_top, content_right, colour_bottom}, width, height));
  for (int step = 0; step < grey_steps; ++step) {
    const std::uint8_t v = grey_value(step);
    fill(picture, to_pixels(grey_patch(step), width, height), {v, v, v});
  }
  for (int i = 0; i < static_cast<int>(colour_patches.size()); ++i)
    fill(picture, to_pixels(colour_patch(i), width, height), colour_patches[i].colour);
  for (int i = 0; i < ramp_count; ++i) draw_ramp(picture, to_pixels(colour_ramp(i), width, height), colour_patches[i].colour);
  draw_lines(picture, to_pixels(vertical_lines, width, height), true);
  draw_lines(picture, to_pixels(horizontal_lines, width, height), false);
  draw_gradient(picture, to_pixels(gradient, width, height));
  return picture;
}

}  // namespace chart
