/*
 * Checks the step arithmetic that stretches or shrinks a raster across and down. Two helpers run
 * the walks with a recording callback and return what came out, so tests can compare whole
 * sequences or just sizes. A walk across is complete in one call, while the walk down is called
 * per source line and carries its remainder between calls. The later tests cover the position
 * table combined with a tone table, and the predicate that refuses unusable sizes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver_core/pipeline/scaling.h"

using namespace driver;

namespace {

// Source sample of every output position of one run, by the walk.
std::vector<int> walk_across(int source_width, int output_width) {
  const ScaleSteps s = scale_steps({static_cast<std::int16_t>(source_width), 1, static_cast<std::int16_t>(output_width), 1});
  std::vector<int> out;
  replicate_run(s.x_step, s.x_limit, source_width, [&](int i) {
    out.push_back(i);
    // The cap turns an endless walk into a wrong size instead of a hang.
    return out.size() < 100000;
  });
  return out;
}

// Printed lines per source line, by the walk down.
std::vector<int> walk_down(int source_height, int output_height) {
  // Declared outside the loop because the remainder lives in y_accumulator; a fresh copy per line
  // would print every line equally often.
  ScaleSteps s = scale_steps({1, static_cast<std::int16_t>(source_height), 1, static_cast<std::int16_t>(output_height)});
  std::vector<int> per_line;
  for (int line = 0; line < source_height; ++line) {
    int printed = 0;
    EXPECT_EQ(vertical_loop(s, [&] { return ++printed < 100000 ? 1 : 0; }), 1);
    per_line.push_back(printed);
  }
  return per_line;
}

int total(const std::vector<int>& v) {
  int n = 0;
  for (int x : v) n += x;
  return n;
}

}  // namespace

TEST(ScaleSteps, StepFactors) {
  struct Case {
    ScaleGeometry g;
    std::uint16_t x_step, x_limit, y_step, y_limit;
  };
  // Step over limit is source over output: 24575 / 16383 is 1.5 for 3 to 2, and 10922 / 16383 is
  // two thirds for 2 to 3.
  const Case cases[] = {
      {{100, 100, 100, 100}, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF},  // same size
      {{3, 2, 2, 3}, 24575, 16383, 10922, 16383},               // 3 -> 2 across, 2 -> 3 down
      {{640, 100, 1350, 0}, 7767, 16384, 32767, 0},             // output_height 0: nothing ever printed
  };
  for (const auto& k : cases) {
    const ScaleSteps s = scale_steps(k.g);
    EXPECT_EQ(s.x_step, k.x_step);
    EXPECT_EQ(s.x_limit, k.x_limit);
    EXPECT_EQ(s.y_step, k.y_step);
    EXPECT_EQ(s.y_limit, k.y_limit);
    EXPECT_EQ(s.y_accumulator, 0);
  }
}

TEST(ScaleAcross, ReplicatesAndDropsSamples) {
  EXPECT_EQ(walk_across(3, 2), (std::vector<int>{0, 2}));     // sample 1 dropped
  EXPECT_EQ(walk_across(2, 3), (std::vector<int>{0, 1, 1}));  // sample 1 twice
  EXPECT_EQ(walk_across(1, 5), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(walk_across(4, 4), (std::vector<int>{0, 1, 2, 3}));
  const auto wide = walk_across(640, 1350);
  ASSERT_EQ(wide.size(), 1350u);
  EXPECT_EQ(wide.front(), 0);
  EXPECT_EQ(wide.back(), 639);
}

TEST(ScaleAcross, EverySizeWithinTheLimitsGivesExactlyTheOutputWidth) {
  for (int ow = 1; ow <= 2448; ++ow) {
    // For ow = 2448 the filter leaves widths 1, 2, 817 and 1225; for ow = 1 it drops the 0 that ow
    // - 1 gives.
    for (int sw : {1, 2, ow / 3 + 1, ow / 2 + 1, ow - 1, ow, ow + 1, 2 * ow - 1, 2 * ow}) {
      if (sw < 1 || sw > 1440 || sw > 2 * ow) continue;
      const auto run = walk_across(sw, ow);
      ASSERT_EQ(run.size(), static_cast<std::size_t>(ow)) << sw << " -> " << ow;
    }
  }
}

TEST(ScaleDown, PrintedLinesPerSourceLine) {
  // Down, the first line is the one repeated; across, 2 to 3 repeats the last sample.
  EXPECT_EQ(walk_down(2, 3), (std::vector<int>{2, 1}));
  // One more than the 1800 asked for: the walk down, unlike the walk across, need not hit its
  // output size exactly.
  EXPECT_EQ(total(walk_down(640, 1800)), 1801);
  const auto reduced = walk_down(100, 60);
  EXPECT_EQ(total(reduced), 60);
  int skipped = 0;
  for (int n : reduced) skipped += n == 0;
  EXPECT_EQ(skipped, 40);
  EXPECT_EQ(total(walk_down(50, 0)), 0);
}

TEST(ScaleDown, AbandonedLineLeavesTheAccumulator) {
  ScaleSteps s = scale_steps({1, 2, 1, 3});
  int calls = 0;
  EXPECT_EQ(vertical_loop(s, [&] { return ++calls == 2 ? 0 : 1; }), 0);
  EXPECT_EQ(calls, 2);
  // The printed line added y_step; the abandoned one added nothing, and the limit was not taken
  // off.
  EXPECT_EQ(s.y_accumulator, s.y_step) << "one line printed, the second abandoned";
}

TEST(ScaleState, LinesThroughTheToneTable) {
  ScaleState<8> state;
  scale_setup(state, {2, 1, 3, 1});
  ASSERT_EQ(state.dots, 3);
  ToneTable tone;
  for (int i = 0; i < 256; ++i) tone.entry[i] = static_cast<std::uint8_t>(255 - i);
  // Plane 0: 10, 20; plane 1: 30, 40; plane 2: 50, 60.
  const std::uint8_t line[] = {10, 20, 30, 40, 50, 60};
  std::uint8_t planes[9] = {};
  scale_planes(state, tone, line, 2, planes);
  EXPECT_EQ(std::vector<std::uint8_t>(planes, planes + 9),
            (std::vector<std::uint8_t>{245, 235, 235, 225, 215, 215, 205, 195, 195}));

  std::uint8_t grey[3] = {};
  const std::uint8_t white_and_red[] = {255, 255, 255, 0, 255, 0};  // pixel 0 white, pixel 1 light in plane 0 only
  // 105 is 255 - 150, so light in plane 0 alone counts for 150 of 255.
  scale_grey(state, tone, white_and_red, 2, grey);
  EXPECT_EQ(std::vector<std::uint8_t>(grey, grey + 3), (std::vector<std::uint8_t>{0, 105, 105}));
}

TEST(ScaleState, PositionTableStaysInsideItsStorage) {
  ScaleState<16> state;
  std::fill(std::begin(state.source_index), std::end(state.source_index), 0xEEEE);
  // A 2:1 reduction needs a step near 32766; 10:1 would need about 163830, more than 16 bits hold,
  // so only the bound on dots is asserted.
  scale_setup(state, {100, 1, 10, 1});  // far past the 2:1 limit
  EXPECT_LE(state.dots, 16);
}

TEST(GeometryFits, RefusesWhatTheStorageCannotCarry) {
  const ScaleLimits limits{1024, 2448};
  struct Case {
    ScaleGeometry g;
    bool fits;
  };
  // The ratio limit is exact: 1024 to 511 fails because 2 x 511 is 1022, and 101 to 50 fails the
  // same way down. An output height of 0 is exempt.
  const Case cases[] = {
      {{1024, 1365, 1350, 1800}, true},
      {{1, 1, 2448, 4896}, true},
      {{1024, 100, 512, 50}, true},    // exactly half size
      {{640, 100, 1350, 0}, true},     // nothing printed, but nothing overrun either
      {{1025, 10, 1350, 10}, false},   // wider than the line buffer
      {{100, 10, 2449, 10}, false},    // wider than the error lines
      {{1024, 10, 511, 10}, false},    // reduced beyond half size across
      {{0, 10, 100, 10}, false},
      {{10, 10, 0, 10}, false},
      {{-5, 10, 100, 10}, false},
      {{10, 10, -100, 10}, false},
      {{100, 0, 100, 10}, false},      // the walk down would never end
      {{100, 101, 100, 50}, false},    // reduced beyond half size down: the steps run out of range
      {{100, -1, 100, 10}, false},
      {{100, 10, 100, -1}, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(geometry_fits(k.g, limits), k.fits)
        << k.g.source_width << "x" << k.g.source_height << " -> " << k.g.output_width << "x" << k.g.output_height;
}
