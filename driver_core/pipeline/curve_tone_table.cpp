/*
 * Builds 256-entry tables that map a sample to light or ink, using two fixed curves scaled by the
 * brightness and contrast settings. A sample is lifted, stretched and lifted again, and each
 * step's result is the index into the next step's curve, so it has to stay within 0..255. The ink
 * table is the light table inverted, and screen quantising rewrites a table in place once it is
 * built. Nothing is remembered between calls.
 */
#include "driver_core/pipeline/curve_tone_table.h"

#include <algorithm>

#include "driver_core/pipeline/fixed_point.h"
#include "driver_core/pipeline/screen_patterns.h"

namespace driver {

// For every index up to 255, index plus entry is at most 255 (254 + 1, 240 + 8). An edit must keep
// this, because the lifted value is not clamped before it is used as an index or stored in a byte.
const std::array<std::int16_t, 257> lift_curve{
    0,  15, 21, 25, 28, 31, 33, 35, 37, 39, 41, 42, 43, 45, 46, 47,  //
    48, 49, 50, 51, 52, 52, 53, 54, 54, 55, 56, 56, 57, 57, 58, 58,  //
    59, 59, 59, 60, 60, 60, 61, 61, 61, 61, 62, 62, 62, 62, 63, 63,  //
    63, 63, 63, 63, 63, 63, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,  //
    64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 63, 63, 63, 63,  //
    63, 63, 63, 63, 63, 63, 62, 62, 62, 62, 62, 62, 61, 61, 61, 61,  //
    61, 61, 60, 60, 60, 60, 60, 59, 59, 59, 59, 59, 58, 58, 58, 58,  //
    57, 57, 57, 57, 56, 56, 56, 56, 55, 55, 55, 54, 54, 54, 54, 53,  //
    53, 53, 52, 52, 52, 52, 51, 51, 51, 50, 50, 50, 49, 49, 49, 48,  //
    48, 48, 47, 47, 47, 46, 46, 46, 45, 45, 45, 44, 44, 43, 43, 43,  //
    42, 42, 42, 41, 41, 41, 40, 40, 39, 39, 39, 38, 38, 37, 37, 37,  //
    36, 36, 35, 35, 35, 34, 34, 33, 33, 33, 32, 32, 31, 31, 31, 30,  //
    30, 29, 29, 28, 28, 28, 27, 27, 26, 26, 25, 25, 25, 24, 24, 23,  //
    23, 22, 22, 21, 21, 21, 20, 20, 19, 19, 18, 18, 17, 17, 16, 16,  //
    15, 15, 15, 14, 14, 13, 13, 12, 12, 11, 11, 10, 10, 9,  9,  8,   //
    8,  7,  7,  6,  6,  5,  5,  4,  4,  3,  3,  2,  2,  1,  1,  0,   //
    0,
};

const std::array<std::int16_t, 257> contrast_curve{
    0,   10,  14,  17,  19,  20,  22,  23,  24,  25,  26,  27,  27,  28,  28,  29,   //
    29,  30,  30,  30,  31,  31,  31,  31,  31,  32,  32,  32,  32,  32,  32,  32,   //
    32,  32,  32,  32,  32,  32,  32,  32,  32,  31,  31,  31,  31,  31,  31,  31,   //
    30,  30,  30,  30,  30,  29,  29,  29,  29,  28,  28,  28,  28,  27,  27,  27,   //
    27,  26,  26,  26,  25,  25,  25,  24,  24,  24,  23,  23,  23,  22,  22,  22,   //
    21,  21,  20,  20,  20,  19,  19,  19,  18,  18,  17,  17,  17,  16,  16,  15,   //
    15,  14,  14,  14,  13,  13,  12,  12,  11,  11,  10,  10,  10,  9,   9,   8,    //
    8,   7,   7,   6,   6,   5,   5,   4,   4,   3,   3,   2,   2,   1,   1,   0,    //
    0,   -1,  -1,  -2,  -2,  -3,  -3,  -4,  -4,  -5,  -5,  -6,  -6,  -7,  -7,  -8,   //
    -8,  -9,  -9,  -10, -10, -11, -11, -12, -13, -13, -14, -14, -15, -15, -16, -16,  //
    -17, -17, -18, -19, -19, -20, -20, -21, -21, -22, -22, -23, -24, -24, -25, -25,  //
    -26, -26, -27, -28, -28, -29, -29, -30, -31, -31, -32, -32, -33, -33, -34, -35,  //
    -35, -36, -36, -37, -38, -38, -39, -39, -40, -41, -41, -42, -42, -43, -44, -44,  //
    -45, -45, -46, -47, -47, -48, -48, -49, -50, -50, -51, -52, -52, -53, -53, -54,  //
    -55, -55, -56, -57, -57, -58, -58, -59, -60, -60, -61, -62, -62, -63, -63, -64,  //
    -65, -65, -66, -67, -67, -68, -69, -69, -70, -70, -71, -72, -72, -73, -74, -74,  //
    0,
};

namespace {

constexpr std::int8_t kSettingMax = 99;

// Out-of-range settings saturate: -5 acts as 0 and 120 as 99.
std::int8_t published(std::int8_t setting) { return std::clamp<std::int8_t>(setting, 0, kSettingMax); }

}  // namespace

std::int16_t tone_lift(std::int16_t a, std::int8_t brightness) {
  // Brightness 99 adds the whole curve entry; 50 at a = 64 adds 50 * 64 / 99, rounded to 32,
  // giving 96.
  return static_cast<std::int16_t>(a + mul_div_round(published(brightness), lift_curve[a], kSettingMax));
}

std::int16_t tone_stretch(std::int16_t a, std::int8_t contrast) {
  // The curve applies at face value at contrast 12, so 64 becomes 64 - 27 = 37; higher settings
  // multiply it, up to 8.25 times at 99.
  const int t = a - mul_div_round(contrast_curve[a], published(contrast), 12);
  // At contrast 99, 64 would reach 64 - 223 = -159, which cannot index the lift curve that
  // follows.
  return static_cast<std::int16_t>(std::clamp(t, 0, 255));
}

// With brightness 99 and contrast 0, entry 64 goes 64, 128, 128, 181. Entries 0 and 255 keep their
// values at every setting.
void build_curve_light_table(ToneTable& table, std::int8_t brightness, std::int8_t contrast) {
  for (int i = 0; i < 256; ++i) {
    std::int16_t t = tone_lift(static_cast<std::int16_t>(i), brightness);
    t = tone_stretch(t, contrast);
    t = tone_lift(t, brightness);
    table.entry[i] = static_cast<std::uint8_t>(t);
  }
}

void build_curve_tone_table(ToneTable& table, std::int8_t brightness, std::int8_t contrast) {
  build_curve_light_table(table, brightness, contrast);
  // Inverting comes last because both curves are indexed by light; the 181 above becomes ink 74.
  for (std::uint8_t& v : table.entry) v = static_cast<std::uint8_t>(255 - v);
}

void quantise_for_screen(ToneTable& table) {
  // The top level gives 6 * 36 = 216, so the product still fits a byte.
  for (std::uint8_t& v : table.entry) v = static_cast<std::uint8_t>(6 * screen_level(v));
}

}  // namespace driver
