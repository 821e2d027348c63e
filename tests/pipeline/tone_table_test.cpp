/*
 * Builds 256-entry tone tables from contrast, brightness and a curve shape, and compares chosen
 * entries with fixed values. Each case lists its expectations in a map, so a case can pin the
 * whole curve or just its telling points.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "driver_core/pipeline/tone_table.h"

using namespace driver;

namespace {

struct Case {
  const char* what;
  std::int8_t contrast, brightness;
  ToneShape shape;
  // Indexes absent from the map are not checked.
  std::map<int, int> entries;  // index -> expected value
};

// The second member inverts the result: at half lift, entry 2 is 17 without it and 238 with it,
// which add up to 255.
constexpr ToneShape kInkPlain{CurveLift::none, true};
constexpr ToneShape kInkEighth{CurveLift::eighth, true};
constexpr ToneShape kLightHalf{CurveLift::half, false};
constexpr ToneShape kInkHalf{CurveLift::half, true};

std::map<int, int> range(int from, int to, int value) {
  std::map<int, int> m;
  for (int i = from; i <= to; ++i) m[i] = value;
  return m;
}

std::map<int, int> merge(std::map<int, int> a, const std::map<int, int>& b) {
  // insert keeps the value already in a when both maps hold an index; the ranges merged below do
  // not overlap, so order does not matter.
  a.insert(b.begin(), b.end());
  return a;
}

}  // namespace

TEST(ToneTable, Entries) {
  std::map<int, int> identity_ink;
  for (int i = 0; i < 256; ++i) identity_ink[i] = 255 - i;
  const Case cases[] = {
      {"plain ink", 0, 0, kInkPlain, identity_ink},
      {"eighth lift, ink", 0, 0, kInkEighth,
       {{0, 255}, {1, 255}, {2, 250}, {3, 246}, {4, 244}, {5, 241}, {6, 239}, {7, 237},
        {252, 3}, {253, 2}, {254, 1}, {255, 0}}},
      {"contrast 50", 50, 0, kInkPlain, merge(merge(range(0, 64, 255), range(191, 255, 0)), {{100, 183}, {128, 126}})},
      {"brightness 99", 0, 99, kInkPlain,
       {{0, 255}, {1, 255}, {2, 223}, {10, 146}, {45, 80}, {128, 32}, {200, 12}}},
      {"half lift, light", 0, 0, kLightHalf,
       {{0, 0}, {1, 1}, {2, 17}, {3, 27}, {4, 34}, {5, 43}, {6, 47}, {7, 51}}},
      {"half lift, ink", 0, 0, kInkHalf,
       {{0, 255}, {1, 254}, {2, 238}, {3, 228}, {4, 221}, {5, 212}, {6, 208}, {7, 204}}},
      {"contrast 99 is a threshold", 99, 0, kInkPlain, merge(range(0, 127, 255), range(128, 255, 0))},
  };
  for (const auto& k : cases) {
    ToneTable t;
    build_tone_table(t, k.contrast, k.brightness, k.shape);
    for (const auto& [i, v] : k.entries) EXPECT_EQ(t.entry[i], v) << k.what << ", entry " << i;
  }
}

TEST(ToneTable, NegativeBrightnessDarkensTheMidTones) {
  ToneTable t;
  // Built without inversion, so an entry can be compared directly with its own index.
  build_tone_table(t, 0, -99, {CurveLift::none, false});
  EXPECT_EQ(t.entry[0], 0);
  EXPECT_EQ(t.entry[255], 255);
  for (int i = 2; i < 254; ++i) EXPECT_LT(t.entry[i], i) << i;
  // Starts at 3, so the first pair compared is entries 2 and 3.
  for (int i = 3; i < 256; ++i) EXPECT_GE(t.entry[i], t.entry[i - 1]) << "still rising at " << i;
}
