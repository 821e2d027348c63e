// The pieces of the separation printers that walk a page once per page: the ColumnBitmap and its
// walk, the clustered screens and the random dither.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "driver_core/pipeline/fixed_point.h"
#include "drivers/separation/cluster_screen.h"
#include "drivers/separation/column_bitmap.h"
#include "drivers/separation/random_dither.h"
#include "drivers/separation/random_pair_hooks.h"
#include "tests/separation/byte_collector.h"

namespace separation {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<int> set_bits(const ColumnBitmap<64>& map, int count) {
  std::vector<int> out;
  for (int k = 0; k < count; ++k)
    if (map.marked<BitOrder::msb_first>(static_cast<std::uint32_t>(k))) out.push_back(k);
  return out;
}

struct Steps {
  std::uint16_t x_step, x_limit;
};
// The step factors across of a job, as BeginJob makes them.
Steps steps_across(std::int16_t source_width, std::int16_t output_width) {
  const auto step = static_cast<std::uint16_t>(driver::mul_div_round(0x3FFF, source_width, output_width));
  return {step, static_cast<std::uint16_t>(driver::mul_div_round(static_cast<std::int16_t>(step), output_width, source_width))};
}

struct WalkCase {
  const char* name;
  std::int16_t source_width, output_width;
  std::uint16_t image_dots;
  std::vector<int> marks;            // bits set in the bitmap, the stop mark included
  std::vector<std::uint16_t> walk;  // the source value of every dot walked
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

template <class T>
std::vector<T> count_up(int n) {
  std::vector<T> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = static_cast<T>(i);
  return v;
}

class ColumnWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(ColumnWalk, MarksTheEndOfEveryValueAndWalksTheLine) {
  const WalkCase& c = GetParam();
  const Steps f = steps_across(c.source_width, c.output_width);
  EXPECT_EQ(count_walk(f.x_step, f.x_limit, static_cast<std::uint16_t>(c.source_width), 64), c.image_dots);
  ColumnBitmap<64> map{};
  std::fill(std::begin(map.bits), std::end(map.bits), 0xFF);  // the build clears what it uses
  map.build<BitOrder::msb_first>(f.x_step, f.x_limit, c.image_dots);
  EXPECT_EQ(set_bits(map, c.image_dots + 1), c.marks);
  std::vector<std::uint16_t> dots(64, 0xEEEE);
  const std::uint16_t walked = map.walk<BitOrder::msb_first>(c.image_dots, static_cast<std::uint16_t>(c.source_width), dots.data());
  EXPECT_EQ(std::vector<std::uint16_t>(dots.begin(), dots.begin() + walked), c.walk);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, ColumnWalk,
    testing::Values(
        WalkCase{"one_dot_per_value", 4, 4, 4, {0, 1, 2, 3, 4}, {0, 1, 2, 3}},
        // Twice as wide: the first value gets one dot, every other two, the last dot stays blank.
        WalkCase{"twice_as_wide", 4, 8, 8, {1, 3, 5, 7, 8}, {0, 1, 1, 2, 2, 3, 3}},
        // A reduction across still gives every value one dot.
        WalkCase{"reduced_across", 6, 4, 6, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}},
        // Far enough that a sum losing x_limit once per value would climb past 16 bits.
        WalkCase{"reduced_across_a_long_line", 30, 20, 30, count_up<int>(31), count_up<std::uint16_t>(30)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ColumnWalk, NeverWalksPastTheStopMarkOrTheBitmap) {
  ColumnBitmap<16> map{};
  map.build<BitOrder::lsb_first>(0x3FFF, 0x3FFF, 8);
  std::vector<std::uint16_t> dots(32, 0xEEEE);
  // More values than the bitmap walked: the line ends at its stop mark.
  EXPECT_EQ(map.walk<BitOrder::lsb_first>(8, 40, dots.data()), 8);
  // A line wider than the bitmap is cut at the bitmap.
  map.build<BitOrder::lsb_first>(0x3FFF, 0x3FFF, 40);
  EXPECT_EQ(map.walk<BitOrder::lsb_first>(40, 40, dots.data()), 16);
  EXPECT_EQ(dots[16], 0xEEEE);
  EXPECT_EQ(map.bits[0], 0xFF) << "bit k of dot k, least significant first";
}

TEST(ClusterScreens, EveryLevelAddsDotsUpToAFullCell) {
  const auto patterns = kCluster32Patterns;
  int previous = -1;
  for (int level = 0; level < 32; ++level) {
    int dots = 0;
    for (int row = 0; row < 8; ++row) dots += std::popcount(patterns[static_cast<std::size_t>(8 * level + row)]);
    EXPECT_GT(dots, previous) << "level " << level;
    previous = dots;
    if (level == 0) {
      EXPECT_EQ(dots, 0);
    }
  }
  EXPECT_EQ(previous, 64) << "level 31 prints every dot";
  EXPECT_EQ(patterns[8 * 16 + 6], 0xF0) << "level 16, row 6";
}

TEST(ClusterScreens, TheSenderReadsTheRowAndPadsTheLine) {
  const auto patterns = kCluster32Patterns;
  const std::vector<std::uint8_t> values(12, 128);  // level 16
  std::vector<std::uint16_t> src(12);
  for (std::uint16_t i = 0; i < 12; ++i) src[i] = i;
  const LineWalk walk{values.data(), src.data(), 12};
  Collector msb, lsb;
  ASSERT_EQ(cluster_screen_sender<BitOrder::msb_first>(walk, patterns.data(), 6, 3, 3, msb), 1);
  ASSERT_EQ(cluster_screen_sender<BitOrder::lsb_first>(walk, patterns.data(), 6, 3, 3, lsb), 1);
  // Both orders read and pack the same bit of the pattern, so the bytes agree; the four dots of
  // the second byte are dots 8-11, the first half of the pattern row.
  EXPECT_EQ(msb.bytes, (Bytes{0xF0, 0xF0, 0x00}));
  EXPECT_EQ(lsb.bytes, (Bytes{0xF0, 0x00, 0x00}));
  Collector refused;
  refused.refuse_at = 1;
  EXPECT_EQ(cluster_screen_sender<BitOrder::msb_first>(walk, patterns.data(), 6, 3, 3, refused), 0);
  EXPECT_EQ(refused.bytes.size(), 1u);
}

TEST(RandomDither, TheNoiseAfterLoadAndTheDotsOfHalfInk) {
  std::uint16_t state = kNoiseSeed;
  Bytes noise(11);
  draw_noise_line(state, noise.data(), 11);
  EXPECT_EQ(Bytes(noise.begin(), noise.begin() + 8), (Bytes{0xB3, 0x64, 0x5E, 0x95, 0xCC, 0x9F, 0xC1, 0xEF}));

  const std::vector<std::uint8_t> values(8, 128);
  std::vector<std::uint16_t> src(8);
  for (std::uint16_t i = 0; i < 8; ++i) src[i] = i;
  const LineWalk walk{values.data(), src.data(), 8};
  Collector msb, lsb;
  ASSERT_EQ(random_sender<BitOrder::msb_first>(walk, noise.data(), 1, msb), 1);
  ASSERT_EQ(random_sender<BitOrder::lsb_first>(walk, noise.data(), 1, lsb), 1);
  EXPECT_EQ(msb.bytes, Bytes{0x9F});
  EXPECT_EQ(lsb.bytes, Bytes{0xF9});
}

TEST(RandomDither, NoInkNeverPrintsFullInkAlwaysDoesAndTheSumRunsOnWithinAValue) {
  Bytes noise(3, 0xFF);  // a noise of 255 carries out at the first addition of anything
  const std::vector<std::uint8_t> values{0, 255, 1};
  // Value 2 has three dots: 0xFF + 1 carries, then 0x00 + 1 and 0x01 + 1 do not.
  const std::vector<std::uint16_t> src{0, 0, 1, 1, 2, 2, 2};
  const LineWalk walk{values.data(), src.data(), 7};
  Collector out;
  ASSERT_EQ(random_sender<BitOrder::msb_first>(walk, noise.data(), 2, out), 1);
  EXPECT_EQ(out.bytes, (Bytes{0b0011'1000, 0x00})) << "the partial byte, then padding to the line";
}

}  // namespace
}  // namespace separation
