/*
 * Checks the halftone arithmetic directly, without loading a module or a host. Samples become ink
 * through build_sample_ink, and a Walk spreads source pixels over dots. From there newsprint_row
 * sets dots from a screen table, while random_row adds ink to noise that fill_noise draws.
 * extract_black then works on the finished plane rows. The tests pin exact bytes and counts, and
 * check that no walk leaves its row.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "driver_core/pipeline/scaling.h"
#include "drivers/band4/halftone.h"

namespace band4 {
namespace {

int dots_in(const std::uint8_t* row, int bytes = kRowBytes) {
  int n = 0;
  for (int i = 0; i < bytes; ++i) n += std::popcount(row[i]);
  return n;
}

// The heights are 1 to 1 because only the steps across are used.
Walk walk_for(std::int16_t source_width, std::int16_t output_width) {
  const driver::ScaleSteps s = driver::scale_steps({source_width, 1, output_width, 1});
  return make_walk(s.x_step, s.x_limit);
}

TEST(Band4Screen, EachCellGrowsOneDotALevelAndFillsAtFifteen) {
  // A cell is four rows of four dots. Level n sets n dots up to 14, and level 15 sets all 16, so
  // full ink leaves no gap.
  for (int t = 0; t < 3; ++t) {
    std::uint8_t previous[kScreenRows] = {};
    for (int level = 0; level < kScreenLevels; ++level) {
      int dots = 0;
      for (int r = 0; r < kScreenRows; ++r) {
        const std::uint8_t b = kScreenTables[t][r][level];
        EXPECT_EQ(b >> 4, b & 15) << "table " << t << " row " << r << " level " << level << ": a 4-dot pattern twice";
        // Dots may only be added as the level rises; previous starts at zero, so level 0 has
        // nothing to keep.
        EXPECT_EQ(b & previous[r], previous[r]) << "table " << t << " row " << r << " level " << level
                                                << " drops a dot of the level below";
        previous[r] = b;
        dots += std::popcount(static_cast<unsigned>(b & 15));
      }
      EXPECT_EQ(dots, level == 15 ? 16 : level) << "table " << t << " level " << level;
    }
  }
}

TEST(Band4SampleInk, ShallowSamplesMoveUpToEightBitsAndStayInsideTheTable) {
  driver::ToneTable tone{};
  for (int i = 0; i < 256; ++i) tone.entry[i] = static_cast<std::uint8_t>(255 - i);
  struct Case {
    int bits, shift, sample, ink;
  };
  // A sample moves left to fill 8 bits, is looked up, and the result moves right by the shift. For
  // {1, 4, 1, 7}: 1 becomes 0x80, the tone table gives 127, and 127 >> 4 is 7.
  const Case cases[] = {
      {8, 0, 200, 55},  {8, 4, 0, 15},    {8, 4, 255, 0},   {4, 0, 15, 255 - 0xF0}, {1, 0, 1, 255 - 0x80},
      {1, 4, 1, 7},     {4, 0, 0x1F, 255 - 0xF0},  // too large for 4 bits: its low byte after the shift
  };
  for (const auto& k : cases) {
    std::uint8_t ink[256];
    build_sample_ink(tone, k.bits, k.shift, ink);
    EXPECT_EQ(ink[k.sample], k.ink) << k.bits << " bits, shift " << k.shift << ", sample " << k.sample;
  }
}

TEST(Band4Walk, ReductionAcrossStillDividesThePhase) {
  // The divisor is the whole number of dots per source pixel, 300 / 100 = 3, but never below 1,
  // since a reduction would otherwise divide the phase by zero.
  EXPECT_EQ(walk_for(100, 100).phase_divisor, 1u);
  EXPECT_EQ(walk_for(100, 300).phase_divisor, 3u);
  EXPECT_EQ(walk_for(100, 60).phase_divisor, 1u) << "x_limit / x_step is 0 when reducing";
  EXPECT_EQ(walk_for(1365, 1024).phase_divisor, 1u);
}

TEST(Band4Walk, NewsprintNeverWalksPastTheRow) {
  // The walk may make one dot more than the output width; at 1024 that dot has no room.
  int widest = 0;
  for (int source = 512; source <= kMaxSourceWidth; ++source) {
    NewsprintWalk w{};
    walk_newsprint(walk_for(static_cast<std::int16_t>(source), 1024), source, w);
    ASSERT_LE(w.dots, kRowDots) << source;
    ASSERT_GE(w.dots, 1023) << source;
    widest = std::max<int>(widest, w.dots);
  }
  // Shows that the limit is really reached, so the bound above is not met merely because every
  // walk falls short.
  EXPECT_EQ(widest, kRowDots);
}

TEST(Band4Newsprint, LevelsThroughTheCellOfTheScreenRow) {
  // Level 7 across 12 dots of one source pixel each, then nothing to the end of the row.
  NewsprintWalk w{};
  walk_newsprint(walk_for(12, 12), 12, w);
  ASSERT_EQ(w.dots, 12);
  std::uint8_t level[12];
  std::memset(level, 7, sizeof level);
  std::uint8_t row[kRowBytes];
  std::memset(row, 0xAA, sizeof row);
  // The low halves 0, E, 7 and 4 hold 0 + 3 + 3 + 1 = 7 dots, one cell at level 7.
  const std::uint8_t expected_first[kScreenRows] = {0x00, 0xEE, 0x77, 0x44};  // table 1 of the plane-2 ink
  for (int r = 0; r < kScreenRows; ++r) {
    newsprint_row(w, kScreenTables[1], r, level, row);
    EXPECT_EQ(row[0], expected_first[r]) << "row " << r;
    // Twelve dots end halfway through the second byte, so only its high four bits may be set.
    EXPECT_EQ(row[1], expected_first[r] & 0xF0) << "row " << r;
    EXPECT_EQ(dots_in(row + 2, kRowBytes - 2), 0) << "the rest of the row is cleared";
  }
}

// One pixel spread over 256 dots gathers its ink 256 times: exactly `ink` overflows, whatever the
// noise it started from, and full ink prints every dot.
class Band4RandomInk : public testing::TestWithParam<int> {};

TEST_P(Band4RandomInk, PrintsInkDotsInEvery256) {
  const int ink_value = GetParam();
  const Walk w = walk_for(1, 256);
  // Confirms the setup: one source pixel must cover exactly 256 dots for the counts below to hold.
  ASSERT_EQ(w.x_limit / w.x_step, 256u);
  for (int start : {0, 1, 128, 255}) {
    std::uint8_t ink = static_cast<std::uint8_t>(ink_value);
    std::uint8_t noise = static_cast<std::uint8_t>(start);
    std::uint8_t row[kRowBytes];
    std::uint32_t acc = 0;
    random_row(w, acc, &ink, &noise, 1, row);
    // Ink 77 added 256 times makes 77 x 256, which carries out of a byte exactly 77 times. Ink 255
    // would carry only 255 times, so full ink has to be handled apart to print all 256 dots.
    EXPECT_EQ(dots_in(row, 32), ink_value == 255 ? 256 : ink_value) << "noise " << start;
    // The row was never initialised, so this also requires random_row to clear what lies beyond
    // its last dot.
    EXPECT_EQ(dots_in(row + 32, kRowBytes - 32), 0);
    EXPECT_EQ(noise, start) << "256 gatherings of the ink come back to the noise it started from";
  }
}

// 254 is the largest ink that still follows the carry count; 255 is the exception that fills every
// dot.
INSTANTIATE_TEST_SUITE_P(Inks, Band4RandomInk, testing::Values(0, 1, 77, 128, 254, 255),
                         [](const testing::TestParamInfo<int>& param_info) { return "ink" + std::to_string(param_info.param); });

TEST(Band4Random, TheWalkCarriesItsPhaseAndStaysInsideTheRow) {
  // Full ink at the widest row: every dot the walk makes is set, none past the 128 bytes.
  const Walk w = walk_for(kMaxSourceWidth, kRowDots);
  std::uint8_t ink[kMaxSourceWidth];
  std::uint8_t noise[kMaxSourceWidth] = {};
  std::memset(ink, 255, sizeof ink);
  // 0x3FFF is the largest phase that the 14-bit mask on the noise state allows, so the walk is
  // tried from both ends of that range.
  for (std::uint32_t start : {0u, 0x1000u, 0x3FFFu}) {
    // Four guard bytes follow the row; any write past byte 127 would disturb their 0x5A.
    std::uint8_t row[kRowBytes + 4];
    std::memset(row, 0x5A, sizeof row);
    std::uint32_t acc = start;
    random_row(w, acc, ink, noise, kMaxSourceWidth, row);
    // One dot short is accepted because the starting phase can shift where the walk ends.
    EXPECT_GE(dots_in(row), kRowDots - 1) << start;
    for (int i = kRowBytes; i < kRowBytes + 4; ++i) EXPECT_EQ(row[i], 0x5A) << "byte " << i << " past the row";
  }
}

TEST(Band4Noise, RunsOnFromTheStateAndSeedsThePhase) {
  std::uint16_t state = kNoiseSeed;
  std::uint8_t rows[3][2] = {};
  std::uint8_t* const noise[3] = {rows[0], rows[1], rows[2]};
  // 12345 * 8325 + 1 = 0x2D9E, then 0x7317, 0xAAF4, ...: each noise byte is the low byte XOR the high.
  const std::uint32_t phase = fill_noise(state, 1, noise);
  EXPECT_EQ(rows[0][0], 0x9E ^ 0x2D);
  EXPECT_EQ(rows[1][0], 0x17 ^ 0x73);
  EXPECT_EQ(rows[2][0], 0xF4 ^ 0xAA);
  EXPECT_EQ(state, 0xAAF4);
  // With one pixel there is one draw per plane, and the phase is the low 14 bits of the last
  // state: 0xAAF4 gives 0x2AF4.
  EXPECT_EQ(phase, 0xAAF4u & 0x3FFF);
  // Two bytes a plane is all that rows has room for.
  fill_noise(state, 2, noise);
  EXPECT_NE(state, 0xAAF4) << "the generator runs on";
}

TEST(Band4Black, TakesTheDotsAllThreeInksShare) {
  struct Case {
    std::uint8_t plane1, plane2, plane0;
    std::uint8_t black, left1, left2, left0;
  };
  // In the second case F0, CC and AA share only 0x80. That bit moves to black and is taken out of
  // each ink, leaving 70, 4C and 2A. In the third, two full inks without the other make no black
  // at all.
  const Case cases[] = {
      {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00},
      {0xF0, 0xCC, 0xAA, 0x80, 0x70, 0x4C, 0x2A},
      {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
  };
  for (const auto& k : cases) {
    // Fresh rows for each case, with a byte inside the row used so that the work is seen to reach
    // past the first byte.
    std::uint8_t rows[kRows][kRowBytes] = {};
    rows[kBlackRow][5] = 0x11;  // whatever the black row held is replaced
    rows[kPlane1Row][5] = k.plane1;
    rows[kPlane2Row][5] = k.plane2;
    rows[kPlane0Row][5] = k.plane0;
    extract_black(rows);
    EXPECT_EQ(rows[kBlackRow][5], k.black);
    EXPECT_EQ(rows[kPlane1Row][5], k.left1);
    EXPECT_EQ(rows[kPlane2Row][5], k.left2);
    EXPECT_EQ(rows[kPlane0Row][5], k.left0);
  }
}

}  // namespace
}  // namespace band4
