/*
 * Checks resample by exact comparison, first on tiny pictures whose area averages can be worked
 * out by hand, then on a large flat one at an uneven ratio.
 */
#include "host/picture/resample.h"

#include <gtest/gtest.h>

#include "picture_checks.h"

namespace {

using picture_checks::grey;
using picture_checks::Rgb;

// Both pixel lists run row by row and must hold width x height entries for their own size.
struct ResampleCase {
  const char* name;
  int from_width, from_height;
  std::vector<Rgb> from;
  int to_width, to_height;
  std::vector<Rgb> to;
};

class Resample : public testing::TestWithParam<ResampleCase> {};
void PrintTo(const ResampleCase& c, std::ostream* out) { *out << c.name; }

TEST_P(Resample, AveragesTheCoveredArea) {
  const ResampleCase& c = GetParam();
  host::Picture result = host::resample(picture_checks::picture_of(c.from_width, c.from_height, c.from), c.to_width, c.to_height);
  ASSERT_EQ(result.width(), c.to_width);
  ASSERT_EQ(result.height(), c.to_height);
  EXPECT_EQ(picture_checks::pixels_of(result), c.to);
}

// In three_to_two the first new pixel is (0 x 1 + 90 x 0.5) / 1.5 = 30 and the second (90 x 0.5 +
// 180 x 1) / 1.5 = 150. Halves round up: 0 and 255 average to 127.5 and give 128.
INSTANTIATE_TEST_SUITE_P(
    Cases, Resample,
    testing::Values(
        ResampleCase{"halve_across", 4, 1, {grey(0), grey(255), {100, 0, 7}, {100, 0, 9}}, 2, 1, {grey(128), {100, 0, 8}}},
        // 3 -> 2: each new pixel covers one and a half old ones.
        ResampleCase{"three_to_two", 3, 1, {grey(0), grey(90), grey(180)}, 2, 1, {grey(30), grey(150)}},
        ResampleCase{"two_by_two_to_one", 2, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 1, 1, {{64, 64, 64}}},
        ResampleCase{"three_down_to_two", 1, 3, {grey(0), grey(90), grey(180)}, 1, 2, {grey(30), grey(150)}},
        ResampleCase{"same_size", 2, 1, {{1, 2, 3}, {4, 5, 6}}, 2, 1, {{1, 2, 3}, {4, 5, 6}}},
        ResampleCase{"enlarge_repeats", 2, 1, {grey(10), grey(20)}, 4, 1, {grey(10), grey(10), grey(20), grey(20)}}),
    [](const testing::TestParamInfo<ResampleCase>& param_info) { return std::string(param_info.param.name); });

// Each new pixel covers about 3.003 x 3.68 old ones, so the weights are fractions; if they did not
// add up to a whole, the flat colour would drift.
TEST(ResampleFlat, FlatPicturesStayFlatAtAwkwardRatios) {
  host::Picture flat(1000, 777);
  flat.fill(255, 0, 93);
  host::Picture result = host::resample(flat, 333, 211);
  for (const Rgb& pixel : picture_checks::pixels_of(result)) ASSERT_EQ(pixel, (Rgb{255, 0, 93}));
}

}  // namespace
