#pragma once
// Small helpers for the picture tests: pictures from pixel lists and readable comparisons.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/picture/picture.h"
#include "host/picture/read_picture.h"

namespace picture_checks {

using Rgb = std::array<int, 3>;

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<Rgb> pixels_of(const host::Picture& picture) {
  std::vector<Rgb> pixels;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      pixels.push_back({picture.sample(x, y, 0), picture.sample(x, y, 1), picture.sample(x, y, 2)});
  return pixels;
}

inline host::Picture picture_of(int width, int height, const std::vector<Rgb>& pixels) {
  host::Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb& p = pixels[static_cast<std::size_t>(y) * width + x];
      picture.set_pixel(x, y, static_cast<std::uint8_t>(p[0]), static_cast<std::uint8_t>(p[1]), static_cast<std::uint8_t>(p[2]));
    }
  return picture;
}

// A picture with every sample different from its neighbours, to catch swapped planes and rows.
inline host::Picture test_pattern(int width, int height) {
  host::Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.set_pixel(x, y, static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(x * 5 + y * 11 + 40),
                        static_cast<std::uint8_t>(255 - x * 3 - y * 13));
  return picture;
}

inline Rgb grey(int v) { return {v, v, v}; }

// Largest difference of any sample between two pictures of the same size.
inline int max_difference(const host::Picture& a, const host::Picture& b) {
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  int worst = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x)
      for (int p = 0; p < 3; ++p) worst = std::max(worst, std::abs(a.sample(x, y, p) - b.sample(x, y, p)));
  return worst;
}

}  // namespace picture_checks
