#include "driver_core/pipeline/grey_weights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace driver {
namespace {

// The three roundings of the 59/30/11 grey, side by side: where they agree and where they differ.
TEST(GreyWeights, EachRoundingOnPixelsWhereTheyAgreeAndWhereTheyDiffer) {
  struct Case {
    const char* what;
    std::uint8_t s0, s1, s2;
    std::uint8_t of_sum, of_floored_terms, of_rounded_terms;
  };
  const Case cases[] = {
      {"black", 0, 0, 0, 0, 0, 0},
      {"white: the floored terms lose one", 255, 255, 255, 255, 254, 255},
      {"the darkest grey: floored terms give black", 1, 1, 1, 1, 0, 1},
      {"mid grey: floored terms lose one", 128, 128, 128, 128, 127, 128},
      {"a grey that divides evenly", 100, 100, 100, 100, 100, 100},
      {"plane 0 alone", 255, 0, 0, 150, 150, 150},
      {"plane 1 alone: 76.5 rounds up", 0, 255, 0, 76, 76, 77},
      {"plane 2 alone", 0, 0, 255, 28, 28, 28},
      {"three halves: rounded terms two above, floored one below", 50, 5, 50, 36, 35, 38},
      {"fractions that only add up in the sum: both term forms one below", 11, 8, 59, 15, 14, 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grey_of_sum(c.s0, c.s1, c.s2), c.of_sum) << c.what;
    EXPECT_EQ(grey_of_floored_terms(c.s0, c.s1, c.s2), c.of_floored_terms) << c.what;
    EXPECT_EQ(grey_of_rounded_terms(c.s0, c.s1, c.s2), c.of_rounded_terms) << c.what;
  }
}

// Over every pixel: grey_of_sum is the truncated weighted sum, the floored terms lie 0 to 2 below
// it and the rounded terms 1 below to 2 above it.
TEST(GreyWeights, TheTermFormsStayWithinTwoOfTheSumForEveryPixel) {
  int sum_mismatches = 0;
  int floored_min = 0, floored_max = 0, rounded_min = 0, rounded_max = 0;
  for (int s0 = 0; s0 < 256; ++s0)
    for (int s1 = 0; s1 < 256; ++s1)
      for (int s2 = 0; s2 < 256; ++s2) {
        const auto a = static_cast<std::uint8_t>(s0), b = static_cast<std::uint8_t>(s1), c = static_cast<std::uint8_t>(s2);
        const int sum = (59 * s0 + 30 * s1 + 11 * s2) / 100;
        if (grey_of_sum(a, b, c) != sum) ++sum_mismatches;
        const int floored = grey_of_floored_terms(a, b, c) - sum;
        const int rounded = grey_of_rounded_terms(a, b, c) - sum;
        floored_min = std::min(floored_min, floored);
        floored_max = std::max(floored_max, floored);
        rounded_min = std::min(rounded_min, rounded);
        rounded_max = std::max(rounded_max, rounded);
      }
  EXPECT_EQ(sum_mismatches, 0);
  EXPECT_EQ(floored_min, -2);
  EXPECT_EQ(floored_max, 0);
  EXPECT_EQ(rounded_min, -1);
  EXPECT_EQ(rounded_max, 2);
}

// Usable where a table is built at compile time.
static_assert(grey_of_sum(255, 255, 255) == 255);
static_assert(grey_of_floored_terms(255, 255, 255) == 254);
static_assert(grey_of_rounded_terms(0, 255, 0) == 77);

}  // namespace
}  // namespace driver
