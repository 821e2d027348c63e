#pragma once
// The newsprint screen: a 6 x 6 cell holding two dot clusters, 37 grey levels (0 to 36 dots per
// cell). The matrix is the definition; the pattern table is the form the halftones read.
#include <array>
#include <cstddef>
#include <cstdint>

#include "driver_core/pipeline/fixed_point.h"

namespace driver {

// The dot at row r, column c prints when the pixel's level is at least the entry. Every value
// 1..36 occurs once.
inline constexpr std::uint8_t ScreenMatrix[6][6] = {
    {20, 29, 32, 15, 3, 7},    //
    {28, 34, 36, 11, 2, 5},    //
    {24, 26, 21, 13, 9, 17},   //
    {16, 4, 8, 19, 30, 31},    //
    {12, 1, 6, 27, 33, 35},    //
    {14, 10, 18, 23, 25, 22},  //
};

inline constexpr int kScreenLevels = 37;
inline constexpr int kScreenRows = 6;
inline constexpr int kScreenRowBytes = 3;                                  // 24 dots: the 6-dot row four times
inline constexpr int kScreenLevelBytes = kScreenRows * kScreenRowBytes;    // 18
inline constexpr int kScreenPatternBytes = kScreenLevels * kScreenLevelBytes;  // 666

// Level-major, then row, then byte; most significant bit first. Bit 7 - j of byte k of row r at
// level L is set exactly when L >= ScreenMatrix[r][(8k + j) mod 6].
constexpr std::array<std::uint8_t, kScreenPatternBytes> make_screen_patterns() {
  std::array<std::uint8_t, kScreenPatternBytes> t{};
  for (int level = 0; level < kScreenLevels; ++level)
    for (int r = 0; r < kScreenRows; ++r)
      for (int k = 0; k < kScreenRowBytes; ++k) {
        std::uint8_t byte = 0;
        for (int j = 0; j < 8; ++j)
          if (level >= ScreenMatrix[r][(8 * k + j) % 6]) byte = static_cast<std::uint8_t>(byte | (0x80 >> j));
        t[static_cast<std::size_t>(level * kScreenLevelBytes + r * kScreenRowBytes + k)] = byte;
      }
  return t;
}

inline constexpr std::array<std::uint8_t, kScreenPatternBytes> ScreenPatterns = make_screen_patterns();

// The screen level 0..36 of an ink density: 36 * v / 255 rounded to nearest, through the 16-bit
// multiply-divide and a rounded division by 9 (no ties occur).
constexpr int screen_level(std::uint8_t v) {
  const int a = mul_div_round(v, 324, 255);
  return a / 9 + (a % 9 > 4 ? 1 : 0);
}

// Byte offset of a density's level in ScreenPatterns (level * 18).
constexpr std::uint16_t screen_offset(std::uint8_t v) {
  return static_cast<std::uint16_t>(screen_level(v) * kScreenLevelBytes);
}

}  // namespace driver
