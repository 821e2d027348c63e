/*
 * Checks ordered dithering, where a density becomes a level from 0 to 36 and a dot prints when
 * that level reaches its entry in a repeating 6 by 6 matrix. The pattern table is checked against
 * the matrix first, and then whole lines against either of them. A ScreenState remembers a row and
 * a byte position for each plane. Every finished line moves the row on by one, while the byte
 * position is kept or carried along depending on the mode, so the order of lines within a plane
 * matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "driver_core/pipeline/ordered_dither.h"

using namespace driver;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The 0xEE fill exposes bytes the call doesn't store. Without a mode the byte position is kept.
Bytes ordered(ScreenState& s, const Bytes& densities, int plane, ColumnPhase mode = ColumnPhase::kept) {
  Bytes out((densities.size() + 7) / 8, 0xEE);
  dither_ordered(s, densities.data(), static_cast<int>(densities.size()), plane, out.data(), mode);
  return out;
}

ScreenState fresh() {
  ScreenState s;
  reset_screen(s);
  return s;
}

bool dot(const Bytes& line, int x) { return line[static_cast<std::size_t>(x / 8)] & (0x80 >> (x % 8)); }

}  // namespace

TEST(ScreenPatterns, FollowTheMatrix) {
  for (int level = 0; level < kScreenLevels; ++level)
    for (int r = 0; r < kScreenRows; ++r)
      for (int d = 0; d < 24; ++d) {
        // A level takes 18 bytes, six rows of three. Three bytes are 24 dots, the shortest run
        // that holds both whole bytes and whole 6-dot rows. Level 18, row 2, dot 8 is in byte 324
        // + 6 + 1 = 331.
        const std::uint8_t byte = ScreenPatterns[static_cast<std::size_t>(level * 18 + r * 3 + d / 8)];
        ASSERT_EQ((byte >> (7 - d % 8)) & 1, level >= ScreenMatrix[r][d % 6] ? 1 : 0)
            << "level " << level << " row " << r << " dot " << d;
      }
}

TEST(ScreenPatterns, EachLevelAddsOneDotPerCell) {
  auto cell_dots = [](int level) {
    int n = 0;
    // The shift drops the last two dots of the byte, which already belong to the next cell.
    for (int r = 0; r < 6; ++r)  // dots 0..5 of each row are one cell wide
      n += std::popcount(static_cast<unsigned>(ScreenPatterns[static_cast<std::size_t>(level * 18 + r * 3)] >> 2));
    return n;
  };
  for (int level = 0; level < kScreenLevels; ++level) EXPECT_EQ(cell_dots(level), level);
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(ScreenPatterns[static_cast<std::size_t>(i)], 0x00);
    EXPECT_EQ(ScreenPatterns[static_cast<std::size_t>(36 * 18 + i)], 0xFF);
  }
  // Level 18, row 2: the 6-dot row 000111 four times.
  EXPECT_EQ(ScreenPatterns[18 * 18 + 6], 0x1C);
  EXPECT_EQ(ScreenPatterns[18 * 18 + 7], 0x71);
  EXPECT_EQ(ScreenPatterns[18 * 18 + 8], 0xC7);
}

TEST(ScreenLevel, OfDensities) {
  // The cases agree with v * 36 / 255 rounded to nearest: 3 gives 0.42 and 4 gives 0.56, so the
  // first dot appears at 4.
  const std::pair<int, int> cases[] = {{0, 0}, {3, 0}, {4, 1}, {128, 18}, {127, 18}, {251, 35}, {255, 36}};
  for (auto [v, level] : cases) EXPECT_EQ(screen_level(static_cast<std::uint8_t>(v)), level) << v;
  for (int v = 1; v < 256; ++v) {
    // Levels never fall and never skip one as the density rises, so each added step of ink is
    // reachable.
    const int step = screen_level(static_cast<std::uint8_t>(v)) - screen_level(static_cast<std::uint8_t>(v - 1));
    ASSERT_TRUE(step == 0 || step == 1) << v;
  }
}

TEST(OrderedDither, Level18StartsEachPlaneAtItsPhase) {
  const Bytes grey(48, 128);
  struct Case {
    int plane;
    Bytes first_line;
  };
  const Case cases[] = {
      {0, {0xC7, 0x1C, 0x71, 0xC7, 0x1C, 0x71}},  // row 2 from byte 2
      {2, {0x71, 0xC7, 0x1C, 0x71, 0xC7, 0x1C}},  // row 2 from byte 1
  };
  for (const auto& k : cases) {
    ScreenState s = fresh();
    EXPECT_EQ(ordered(s, grey, k.plane), k.first_line) << "plane " << k.plane;
  }
}

TEST(OrderedDither, KeptPhaseFollowsTheMatrixLineByLine) {
  // Pixel x of line n of a plane prints when its level reaches
  // ScreenMatrix[(r0 + n) mod 6][(8 k0 + x) mod 6].
  std::mt19937 rng(7);
  for (int count : {1, 7, 8, 13, 48, 101}) {
    ScreenState s = fresh();
    // Eight lines take the row past the sixth and back to the start of the matrix.
    for (int n = 0; n < 8; ++n)
      for (int plane = 0; plane < 3; ++plane) {
        Bytes v(static_cast<std::size_t>(count));
        for (auto& b : v) b = static_cast<std::uint8_t>(rng());
        const Bytes line = ordered(s, v, plane);
        ASSERT_EQ(line.size(), static_cast<std::size_t>((count + 7) / 8));
        const ScreenPhase start = kScreenStart[plane];
        for (int x = 0; x < count; ++x) {
          // The byte position counts in steps of eight dots: plane 0 starts at byte 2, dot 16,
          // which is column 4 of the matrix.
          const bool want = screen_level(v[static_cast<std::size_t>(x)]) >=
                            ScreenMatrix[(start.row + n) % 6][(8 * start.column + x) % 6];
          ASSERT_EQ(dot(line, x), want) << "count " << count << " line " << n << " plane " << plane << " x " << x;
        }
        // Bits after the last dot must be 0, even where the pattern itself has ink.
        for (int x = count; x < 8 * static_cast<int>(line.size()); ++x) ASSERT_FALSE(dot(line, x)) << "padding";
      }
    for (int plane = 0; plane < 3; ++plane) {
      EXPECT_EQ(s.plane[plane].row, (kScreenStart[plane].row + 8) % 6);
      EXPECT_EQ(s.plane[plane].column, kScreenStart[plane].column);
    }
  }
}

TEST(OrderedDither, CarriedPhaseMovesByCompleteBytes) {
  struct Case {
    int dots;
    int column_after;  // plane 0 starts at byte position 2
  };
  // Only full bytes move the position, modulo 3: 104 dots are 13 bytes, and (2 + 13) mod 3 = 0.
  // 100 dots count as 12 bytes and 7 dots as none, so both stay at 2.
  const Case cases[] = {{96, 2}, {104, 0}, {100, 2}, {8, 0}, {7, 2}, {16, 1}};
  for (const auto& k : cases) {
    ScreenState s = fresh();
    const Bytes first = ordered(s, Bytes(static_cast<std::size_t>(k.dots), 128), 0, ColumnPhase::carried);
    EXPECT_EQ(s.plane[0].column, k.column_after) << k.dots << " dots";
    EXPECT_EQ(s.plane[0].row, 3);
    // The next line reads row 3 from the byte position reached.
    const Bytes second = ordered(s, Bytes(8, 128), 0, ColumnPhase::carried);
    EXPECT_EQ(second[0], ScreenPatterns[static_cast<std::size_t>(18 * 18 + 3 * 3 + k.column_after)]) << k.dots;
  }
}

TEST(OrderedDither, SendingFormSendsTheSameBytesAndStopsAtTheFirstRefusal) {
  std::mt19937 rng(11);
  Bytes v(77);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  ScreenState buffered = fresh();
  // The sending form takes no mode here and is expected to match the carried one. 77 dots make
  // nine full bytes and one with five dots.
  const Bytes expected = ordered(buffered, v, 1, ColumnPhase::carried);

  ScreenState s = fresh();
  Bytes sent;
  EXPECT_EQ(dither_ordered_send(s, v.data(), 77, 1, [&](std::uint8_t b) -> std::int16_t {
              sent.push_back(b);
              return 1;
            }),
            1);
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(s.plane[1].row, buffered.plane[1].row);
  EXPECT_EQ(s.plane[1].column, buffered.plane[1].column);

  ScreenState aborted = fresh();
  int calls = 0;
  // Three bytes are accepted and the fourth is refused.
  EXPECT_EQ(dither_ordered_send(aborted, v.data(), 77, 1, [&](std::uint8_t) -> std::int16_t { return ++calls < 4; }),
            0);
  EXPECT_EQ(calls, 4) << "no byte after the refused one";
  // A refused line leaves the plane's phase where it was, unlike diffusion, whose line roles move
  // on even then.
  EXPECT_EQ(aborted.plane[1].row, kScreenStart[1].row);
  EXPECT_EQ(aborted.plane[1].column, kScreenStart[1].column);
}
