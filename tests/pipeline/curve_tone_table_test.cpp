/*
 * Checks the table that turns light (0 to 255) into ink for brightness and contrast settings from
 * 0 to 99. A small helper builds a table for each pair of settings, and the tests look at sampled
 * inks, the neutral and steepest curves, the fixed ends and clamping. The last test takes finished
 * tables through the step that reduces them to screen levels.
 */
#include "driver_core/pipeline/curve_tone_table.h"

#include <gtest/gtest.h>

#include <array>

#include "driver_core/pipeline/screen_patterns.h"

namespace driver {
namespace {

// Both settings are cast to signed bytes, so -128 to 127 is the usable range.
ToneTable table_for(int brightness, int contrast) {
  ToneTable t{};
  build_curve_tone_table(t, static_cast<std::int8_t>(brightness), static_cast<std::int8_t>(contrast));
  return t;
}

TEST(CurveToneTable, SampledEntriesForEachSetting) {
  constexpr std::array<int, 12> at{0, 1, 2, 10, 45, 64, 100, 128, 150, 200, 254, 255};
  struct Case {
    int brightness, contrast;
    std::array<int, 12> ink;
  };
  const Case cases[] = {
      {0, 0, {255, 254, 253, 245, 210, 191, 155, 127, 105, 55, 1, 0}},
      {50, 0, {255, 226, 219, 195, 147, 128, 99, 78, 63, 31, 0, 0}},
      {99, 0, {255, 191, 178, 141, 89, 74, 53, 40, 31, 14, 0, 0}},
      {0, 50, {255, 255, 255, 255, 255, 255, 209, 127, 59, 0, 0, 0}},
      {0, 99, {255, 255, 255, 255, 255, 255, 255, 127, 14, 0, 0, 0}},
      {99, 99, {255, 255, 255, 255, 177, 74, 0, 0, 0, 0, 0, 0}},
      {25, 25, {255, 255, 255, 255, 242, 204, 138, 88, 48, 0, 0, 0}},
  };
  // Position k pairs a light with its ink: for brightness 50 and contrast 0, k = 4 means light 45
  // and ink 147, where the neutral table has 210.
  for (const Case& c : cases) {
    const ToneTable t = table_for(c.brightness, c.contrast);
    for (std::size_t k = 0; k < at.size(); ++k)
      EXPECT_EQ(t.entry[at[k]], c.ink[k]) << "brightness " << c.brightness << ", contrast " << c.contrast
                                          << ", light " << at[k];
  }
}

TEST(CurveToneTable, NeutralSettingsInvertLight) {
  const ToneTable t = table_for(0, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t.entry[i], 255 - i) << i;
}

// Between lights 101 and 127 the ink falls from 255 to 128, about 5 a step, against 1 a step in
// the neutral table.
TEST(CurveToneTable, FullContrastIsASteepRampAroundTheMiddle) {
  const ToneTable t = table_for(0, 99);
  for (int i = 0; i <= 101; ++i) EXPECT_EQ(t.entry[i], 255) << i;
  EXPECT_LT(t.entry[102], 255);
  EXPECT_EQ(t.entry[127], 128);
  EXPECT_EQ(t.entry[128], 127);
  for (int i = 103; i <= 141; ++i) {
    EXPECT_LE(t.entry[i], t.entry[i - 1]) << i;
    EXPECT_LE(t.entry[i - 1] - t.entry[i], 12) << i;
  }
}

TEST(CurveToneTable, EndPointsHoldForEverySetting) {
  // Steps of 9 land exactly on 99, so both ends of each range are among the 144 pairs.
  for (int b = 0; b <= 99; b += 9)
    for (int c = 0; c <= 99; c += 9) {
      const ToneTable t = table_for(b, c);
      EXPECT_EQ(t.entry[0], 255) << b << "," << c;
      EXPECT_EQ(t.entry[255], 0) << b << "," << c;
    }
}

TEST(CurveToneTable, SettingsOutsideTheirRangeActAsTheNearestEnd) {
  const auto same = [](const ToneTable& x, const ToneTable& y) { return std::equal(x.entry, x.entry + 256, y.entry); };
  EXPECT_TRUE(same(table_for(-50, 0), table_for(0, 0)));
  EXPECT_TRUE(same(table_for(127, 0), table_for(99, 0)));
  EXPECT_TRUE(same(table_for(0, 127), table_for(0, 99)));
  EXPECT_TRUE(same(table_for(0, -128), table_for(0, 0)));
}

TEST(QuantiseForScreen, EveryEntryBecomesSixTimesItsScreenLevel) {
  ToneTable t = table_for(25, 25);
  // Quantising rewrites the table in place, so the expected levels need a copy of the inks.
  const ToneTable before = t;
  quantise_for_screen(t);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(t.entry[i], 6 * driver::screen_level(before.entry[i])) << i;
    EXPECT_EQ(t.entry[i] % 6, 0);
    EXPECT_LE(t.entry[i], 216);
  }
  ToneTable ramp{};
  for (int i = 0; i < 256; ++i) ramp.entry[i] = static_cast<std::uint8_t>(i);
  quantise_for_screen(ramp);
  // Ink 3 still falls to level 0 while 4 reaches level 1, stored as 6; 128 gives level 18 (108)
  // and full ink level 36 (216).
  const std::pair<int, int> points[] = {{0, 0}, {3, 0}, {4, 6}, {128, 108}, {255, 216}};
  for (auto [ink, value] : points) EXPECT_EQ(ramp.entry[ink], value) << ink;
}

}  // namespace
}  // namespace driver
