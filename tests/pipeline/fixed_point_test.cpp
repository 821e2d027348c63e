/*
 * Checks the pipeline's integer arithmetic: multiply-then-divide with rounding, the table that
 * widens samples of 1, 2, 4 or 8 bits to a full byte, and the weighted grey of three planes.
 * Expected values are written out by hand, and the division is also compared with a reference
 * computed in wider integers. The remap tests fill the table with known values first, so that
 * entries left alone can be told from written ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driver_core/pipeline/fixed_point.h"
#include "driver_core/pipeline/grey_weights.h"
#include "driver_core/pipeline/sample_remap.h"

using namespace driver;

namespace {

struct MulDivCase {
  std::int16_t a, b, c, expected;
};

}  // namespace

TEST(MulDivRound, KnownValues) {
  // The product may outgrow 16 bits before the division: 0x3FFF * 640 is 10485120, which over 1350
  // is 7766.76 and so 7767. With a zero divisor, a product of 0 counts as positive.
  const MulDivCase cases[] = {
      {1, 255, 2, 128},     // remainder 1 of divisor 2 rounds up
      {-1, 255, 2, -128},   // halves go away from zero
      {50, 127, 99, 64},    // the contrast scale
      {5, 7, 0, 32767},     // zero divisor
      {-5, 7, 0, -32767},   // zero divisor keeps the sign of a * b
      {2, 3, 4, 2},         // 1.5
      {1, 1, 3, 0},         // 0.33
      {2, 1, 3, 1},         // 0.67
      {0x3FFF, 640, 1350, 7767},
      {-7, 1, -2, 4},       // two negative operands: positive 3.5 rounds up
      {7, -1, -2, 4},
      {-7, -1, -2, -4},     // three negative operands
      {0, 9, 0, 32767},
      {0, -9, 5, 0},
  };
  for (const auto& k : cases)
    EXPECT_EQ(mul_div_round(k.a, k.b, k.c), k.expected) << k.a << " * " << k.b << " / " << k.c;
}

TEST(MulDivRound, RoundsHalvesAwayFromZeroAcrossSigns) {
  // Exact rational reference: the nearest integer to a*b/c, halves away from zero.
  for (int a = -300; a <= 300; a += 7)
    for (int b = -400; b <= 400; b += 13)
      for (int c = -97; c <= 97; c += 6) {
        if (c == 0) continue;
        const long long num = static_cast<long long>(a) * b;
        const long long den = c;
        // Adding half the divisor before a truncating division rounds halves up, and working on
        // magnitudes turns that into away from zero: 7 / 2 becomes (14 + 2) / 4 = 4.
        const long long mag = (2 * std::llabs(num) + std::llabs(den)) / (2 * std::llabs(den));
        const long long expected = ((num < 0) != (den < 0)) ? -mag : mag;
        // Quotients that do not fit the 16-bit range are not compared, such as -300 * -400 / -1 =
        // -120000.
        if (std::llabs(expected) > 32767) continue;
        ASSERT_EQ(mul_div_round(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b),
                                static_cast<std::int16_t>(c)),
                  expected)
            << a << " * " << b << " / " << c;
      }
}

TEST(SampleRemap, SpreadsEachDepthOverTheByteWithExactEnds) {
  struct Case {
    int bits;
    std::vector<std::uint8_t> expected;
  };
  std::vector<std::uint8_t> four, eight;
  // 17 is 255 / 15, so sample 15 lands exactly on 255; two bits step by 85 in the same way.
  for (int i = 0; i < 16; ++i) four.push_back(static_cast<std::uint8_t>(17 * i));
  for (int i = 0; i < 256; ++i) eight.push_back(static_cast<std::uint8_t>(i));
  const Case cases[] = {{1, {0, 255}}, {2, {0, 85, 170, 255}}, {4, four}, {8, eight}};
  for (const auto& k : cases) {
    SampleRemap remap;
    std::fill(std::begin(remap.entry), std::end(remap.entry), 0xAA);
    ASSERT_TRUE(build_sample_remap(remap, k.bits));
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint8_t want = i < k.expected.size() ? k.expected[i] : 0xAA;  // the rest keep what they held
      ASSERT_EQ(remap.entry[i], want) << k.bits << " bits, entry " << i;
    }
  }
}

TEST(SampleRemap, DepthsOutsideTheTableAreRefusedUntouched) {
  for (int bits : {0, -1, 9, 16}) {
    SampleRemap remap;
    std::fill(std::begin(remap.entry), std::end(remap.entry), 0x5C);
    EXPECT_FALSE(build_sample_remap(remap, bits)) << bits;
    for (auto e : remap.entry) ASSERT_EQ(e, 0x5C) << bits;
  }
}

TEST(SampleRemap, LineSamplesAboveTheDepthReadStaleEntriesInsideTheTable) {
  SampleRemap remap;
  // One bit rewrites entries 0 and 1 only, so sample 2 still finds 2 ^ 0xF0 = 242. A fourth sample
  // mapped by mistake would become 255 ^ 0xF0 = 15, so its staying 255 shows that the count is
  // respected.
  for (int i = 0; i < 256; ++i) remap.entry[i] = static_cast<std::uint8_t>(i ^ 0xF0);  // an earlier job's table
  ASSERT_TRUE(build_sample_remap(remap, 1));
  std::uint8_t line[] = {0, 1, 2, 255};
  remap_line(remap, line, 3);
  EXPECT_EQ(line[0], 0);
  EXPECT_EQ(line[1], 255);
  EXPECT_EQ(line[2], 2 ^ 0xF0);
  EXPECT_EQ(line[3], 255) << "past count: untouched";
}

TEST(GreyLevel, WeightsThePlanes) {
  struct Case {
    std::uint8_t s0, s1, s2, grey;
  };
  // The sum is truncated, not rounded: 255 in s1 alone weighs 76.5 and gives 76, and (100, 50, 10)
  // gives 7510 / 100 = 75.
  const Case cases[] = {{255, 255, 255, 255}, {255, 0, 0, 150}, {0, 255, 0, 76}, {0, 0, 255, 28},
                        {0, 0, 0, 0},         {1, 1, 1, 1},     {100, 50, 10, 75}};
  for (const auto& k : cases) EXPECT_EQ(grey_of_sum(k.s0, k.s1, k.s2), k.grey);
}
