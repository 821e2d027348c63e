/*
 * Checks how a line of ink values becomes packed printer dots. walk_across lists the source value
 * of each dot, a LineWalk joins that list to the values, and screen_sender or diffusion_sender
 * packs eight dots to a byte and hands the bytes to a Collector. State between lines lives with
 * the caller: a ScreenPhase for the screen, three ErrorRows for the diffusion. The diffusion is
 * also compared with a plain version of its rules, including lines cut short by a refused byte.
 */
#include "drivers/separation/dot_generators.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "driver_core/pipeline/screen_patterns.h"
#include "tests/separation/byte_collector.h"

namespace separation {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kUnit = 0x3FFF;  // one dot per value

// Dot x takes value x.
const std::uint16_t* identity_walk() {
  // Built on the first call and kept for the whole run, so a LineWalk may hold the pointer. It
  // covers lines of up to 4096 dots.
  static const auto table = [] {
    std::array<std::uint16_t, 4096> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint16_t>(i);
    return t;
  }();
  return table.data();
}

// The walk points into values, which must outlive it. Taking the smaller count keeps the last dot
// from naming a value that does not exist.
LineWalk one_dot_per_value(const Bytes& values, std::size_t dots = SIZE_MAX) {
  return LineWalk{values.data(), identity_walk(), static_cast<std::uint16_t>(std::min(dots, values.size()))};
}

// Reverses the bits of each byte in a copy of the screen: 0x71 becomes 0x8E. An lsb_first sender
// needs this form to put the same dots on paper.
std::array<std::uint8_t, driver::kScreenPatternBytes> mirrored_screen() {
  auto t = driver::ScreenPatterns;
  for (auto& b : t) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
      if (b & (1 << i)) r = static_cast<std::uint8_t>(r | (0x80 >> i));
    b = r;
  }
  return t;
}

TEST(WalkAcross, GivesEveryDotItsValueAndStopsAtTheLimit) {
  // The steps are 16383 scaled by values over dots: two values on three dots give 10922, three on
  // two give 24575 after rounding.
  std::array<std::uint16_t, 8> table{};
  // 2 -> 3: the first value makes two dots, the second one; starting at 0, not half a step.
  EXPECT_EQ(walk_across(10922, 16383, 2, 8, table.data()), 3u);
  EXPECT_EQ((std::vector<std::uint16_t>(table.begin(), table.begin() + 3)), (std::vector<std::uint16_t>{0, 0, 1}));
  // 3 -> 2: the last value is dropped.
  EXPECT_EQ(walk_across(24575, 16383, 3, 8, table.data()), 2u);
  EXPECT_EQ((std::vector<std::uint16_t>(table.begin(), table.begin() + 2)), (std::vector<std::uint16_t>{0, 1}));
  // Without a table the call just counts. A result above the limit means the line is too long, so
  // callers must cap it before using it as a length.
  EXPECT_EQ(walk_across(kUnit, kUnit, 1001, 5000), 1001u);
  EXPECT_EQ(walk_across(kUnit, kUnit, 1001, 1000), 1001u);  // one past the limit: too many
  EXPECT_EQ(walk_across(kUnit, kUnit, 20, 8, table.data()), 9u);  // and the table is not overrun
  EXPECT_EQ(walk_across(0, 100, 5, 10), 11u);                     // a walk that would never end
}

TEST(ScreenSender, SendsThePatternBytesFromThePhase) {
  struct Case {
    const char* what;
    std::uint8_t value;
    std::uint16_t dots;
    ScreenPhase start;
    Bytes expected;
    std::uint8_t column_after;
  };
  // Value and row select three pattern bytes, and column says which comes first. From column 1 the
  // bytes sent are 1, 2 and 0 of that row, so three whole bytes bring the column back to 1. The 20
  // dots without ink make two whole bytes, leaving column 0.
  const Case cases[] = {
      {"24 dots at level 18 from row 2, byte 1", 108, 24, {2, 1}, {0x71, 0xC7, 0x1C}, 1},
      {"12 dots: the partly filled byte does not advance", 108, 12, {2, 1}, {0x71, 0xC0}, 2},
      {"no ink", 0, 20, {2, 1}, {0x00, 0x00, 0x00}, 0},
      {"level 36", 216, 17, {4, 2}, {0xFF, 0xFF, 0x80}, 1},
  };
  for (const Case& c : cases) {
    const Bytes values(c.dots, c.value);
    ScreenPhase phase = c.start;
    Collector out;
    EXPECT_EQ(screen_sender<BitOrder::msb_first>(one_dot_per_value(values), driver::ScreenPatterns.data(), phase, out), 1)
        << c.what;
    EXPECT_EQ(out.bytes, c.expected) << c.what;
    EXPECT_EQ(phase.column, c.column_after) << c.what;
    // The sender leaves the row alone; moving to the next one is up to the caller.
    EXPECT_EQ(phase.row, c.start.row) << c.what;
  }
}

TEST(ScreenSender, ValuesBetweenLevelsReadTheTableOnLinearly) {
  // 6L + k reads row + k of level L: value 109 from row 2 reads row 3 of level 18.
  const Bytes values(8, 109);
  ScreenPhase phase{2, 0};
  Collector out;
  screen_sender<BitOrder::msb_first>(one_dot_per_value(values), driver::ScreenPatterns.data(), phase, out);
  // A level takes 18 bytes, six rows of three. Level 18 therefore starts at 18 * 18, and row 3
  // lies 3 * 3 bytes further on.
  EXPECT_EQ(out.bytes, Bytes{driver::ScreenPatterns[18 * 18 + 3 * 3]});
}

TEST(ScreenSender, LeastSignificantBitFirstWithTheMirroredScreen) {
  const auto screen = mirrored_screen();
  const Bytes values(24, 108);
  ScreenPhase phase{2, 1};
  Collector out;
  screen_sender<BitOrder::lsb_first>(one_dot_per_value(values), screen.data(), phase, out);
  EXPECT_EQ(out.bytes, (Bytes{0x8E, 0xE3, 0x38}));
  // A partial byte keeps its dots in the low bits.
  const Bytes three(3, 216);
  Collector partial;
  screen_sender<BitOrder::lsb_first>(one_dot_per_value(three), screen.data(), phase, partial);
  EXPECT_EQ(partial.bytes, Bytes{0x07});
}

TEST(ScreenSender, FollowsTheWalkAndStopsAtTheLineLength) {
  const Bytes values{216, 0};
  ScreenPhase phase{0, 0};
  std::array<std::uint16_t, 3> walk{};
  ASSERT_EQ(walk_across(10922, 16383, 2, 3, walk.data()), 3u);
  Collector out;  // 2 -> 3: dots of 216, 216, 0
  screen_sender<BitOrder::msb_first>(LineWalk{values.data(), walk.data(), 3}, driver::ScreenPatterns.data(), phase,
                                     out);
  EXPECT_EQ(out.bytes, Bytes{0xC0});
  const Bytes wide(20, 216);
  Collector cut;  // 20 values, the line carries 9 dots
  screen_sender<BitOrder::msb_first>(one_dot_per_value(wide, 9), driver::ScreenPatterns.data(), phase, cut);
  EXPECT_EQ(cut.bytes, (Bytes{0xFF, 0x80}));
}

TEST(ScreenSender, AnAbandonedByteEndsTheLine) {
  const Bytes values(40, 108);
  ScreenPhase phase{2, 1};
  Collector out;
  // The 40 dots need five bytes; the collector takes the first two and returns 0 for the third.
  out.refuse_at = 2;
  EXPECT_EQ(screen_sender<BitOrder::msb_first>(one_dot_per_value(values), driver::ScreenPatterns.data(), phase, out), 0);
  EXPECT_EQ(out.bytes, (Bytes{0x71, 0xC7}));
  EXPECT_EQ(phase.column, 0);  // advanced for the two bytes sent, not for the refused one
}

// The diffusion exactly as its rules read, on plain memory, for comparison.
template <std::size_t N>
std::int16_t reference_diffusion(const LineWalk& w, ErrorRows<N>& r, Collector& put) {
  // The rows move up first: last line's next becomes current, and spare becomes next. This has to
  // come before the dots, because they overwrite spare. Dot x uses position x + 1, which keeps p -
  // 1 valid at the left edge, and current[p + 2] means the rows need three more positions than the
  // line has dots.
  for (std::size_t p = 0; p <= w.dots; ++p) {
    r.current[p] = r.next[p];
    r.next[p] = r.spare[p];
  }
  unsigned mask = 0x80, byte = 0, p = 1;
  for (std::size_t x = 0; x < w.dots; ++x) {
    unsigned v = w.values[w.dot_source[x]];
    // Values 1 to 3 are raised to 4, since a quarter of 3 is 0 in whole numbers and such light ink
    // would pass nothing on. Zero stays zero.
    if (v >= 1 && v <= 3) v = 4;
    unsigned e;
    bool dot;
    // Full ink prints whatever the carry is and passes on 255. Through the sum below, 255 with no
    // carry would not exceed 255 and would stay blank.
    if (v == 255) {
      dot = true;
      e = 255;
    } else {
      const unsigned s = v + r.current[p];
      dot = s > 255;
      // A printed dot uses up 256: a sum of 300 prints and leaves 44.
      e = dot ? s - 256 : s;
    }
    // The error goes out as two quarters and four eighths, which add up to the whole: 128 gives 2
    // * 32 + 4 * 16. Remainders are dropped, so 4 passes on just 2. With errors up to 255 the six
    // shares come to at most 2 * 63 + 4 * 31 = 250, which fits a byte.
    const std::uint8_t a = static_cast<std::uint8_t>(e / 4), h = static_cast<std::uint8_t>(e / 8);
    r.next[p] += a;
    r.current[p + 1] += a;
    r.next[p - 1] += h;
    r.current[p + 2] += h;
    r.next[p + 1] += h;
    // Assigned, not added: this is the first share for the line after next, and the old content
    // has already moved up.
    r.spare[p] = h;
    if (dot) byte |= mask;
    ++p;
    if (mask == 1) {
      // The eight dots have spread their errors before the byte is offered, so a refusal leaves
      // their carries in the rows and skips just the dots after them.
      if (!put(static_cast<std::uint8_t>(byte))) return 0;
      byte = 0;
      mask = 0x80;
    } else {
      mask >>= 1;
    }
  }
  // Sends the last byte only if it holds dots; a line of 16 dots ends after two bytes.
  if (mask != 0x80 && !put(static_cast<std::uint8_t>(byte))) return 0;
  return 1;
}

std::vector<Bytes> diffuse_lines(std::uint8_t value, int lines) {
  static ErrorRows<64> rows;
  // The rows are static and outlive the call, so they are cleared to start each case from zero.
  std::memset(&rows, 0, sizeof rows);
  const Bytes values(16, value);
  std::vector<Bytes> out;
  for (int i = 0; i < lines; ++i) {
    Collector c;
    EXPECT_EQ(diffusion_sender<BitOrder::msb_first>(one_dot_per_value(values), rows, c), 1);
    out.push_back(c.bytes);
  }
  return out;
}

TEST(DiffusionSender, UniformAreasFromZeroRows) {
  struct Case {
    std::uint8_t value;
    std::vector<Bytes> lines;
  };
  // With 128 the first line stays blank: a dot passes three eighths of its error along its own
  // line, so the sum levels off near 204 and never exceeds 255. Carries from above bring the first
  // dots in line two.
  const Case cases[] = {
      {128, {{0x00, 0x00}, {0x36, 0xDA}, {0x49, 0x26}, {0x5B, 0x69}}},
      {64, {{0x00, 0x00}, {0x00, 0x00}, {0x01, 0x08}}},
      {2, std::vector<Bytes>(6, Bytes{0x00, 0x00})},  // counts as 4: no dot yet
      {0, std::vector<Bytes>(4, Bytes{0x00, 0x00})},
      {255, std::vector<Bytes>(4, Bytes{0xFF, 0xFF})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(diffuse_lines(c.value, static_cast<int>(c.lines.size())), c.lines) << int{c.value};
}

TEST(DiffusionSender, NoInkLeavesTheRowsZero) {
  ErrorRows<40> rows{};
  const Bytes values(30, 0);
  for (int i = 0; i < 3; ++i) {
    Collector c;
    diffusion_sender<BitOrder::msb_first>(one_dot_per_value(values), rows, c);
  }
  for (std::size_t p = 0; p < 40; ++p) EXPECT_EQ(rows.current[p] | rows.next[p] | rows.spare[p], 0) << p;
}

TEST(DiffusionSender, MatchesTheRulesOnAnyRowsWidthsAndAborts) {
  std::mt19937 random(7);
  // 100 positions take lines of up to 97 dots. The rows live across rounds, so each line also
  // starts from what a line of another width left.
  ErrorRows<100> fast{}, plain{};
  for (int round = 0; round < 300; ++round) {
    Bytes values(1 + random() % 60);
    // At least a quarter of the values are full ink, so the path that ignores the carry is taken
    // often.
    for (auto& v : values) v = static_cast<std::uint8_t>(random() % 4 == 0 ? 255 : random() % 256);
    if (round % 50 == 0)  // stale carries, as an earlier job of another width leaves them
      for (std::size_t p = 0; p < 100; ++p) {
        fast.current[p] = plain.current[p] = static_cast<std::uint8_t>(random() % 120);
        fast.next[p] = plain.next[p] = static_cast<std::uint8_t>(random() % 120);
        fast.spare[p] = plain.spare[p] = static_cast<std::uint8_t>(random() % 120);
      }
    const std::uint16_t n = static_cast<std::uint16_t>(values.size());
    const std::uint16_t out_width = static_cast<std::uint16_t>(n / 2 + random() % (n + 1));
    // These are the factors for n values on out_width dots: 20 on 30 gives a step of 10922 and a
    // limit of 16383.
    const std::uint16_t x_step = static_cast<std::uint16_t>(driver::mul_div_round(kUnit, n, out_width));
    const std::uint16_t x_limit = static_cast<std::uint16_t>(driver::mul_div_round(x_step, out_width, n));
    std::array<std::uint16_t, 97> table{};
    // walk_across can return 98 here, one past the limit, while the table holds 97 entries.
    const std::uint16_t dots =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(walk_across(x_step, x_limit, n, 97, table.data()), 97));
    const LineWalk walk{values.data(), table.data(), dots};
    Collector a, b;
    // Every seventh round both collectors refuse from the same byte, 0 to 7, so an abandoned line
    // must leave the same carries behind.
    a.refuse_at = b.refuse_at = round % 7 == 0 ? random() % 8 : SIZE_MAX;
    const std::int16_t ra = diffusion_sender<BitOrder::msb_first>(walk, fast, a);
    const std::int16_t rb = reference_diffusion(walk, plain, b);
    ASSERT_EQ(ra, rb) << "round " << round;
    ASSERT_EQ(a.bytes, b.bytes) << "round " << round;
    // The carries of the current row are dead once its line is done: the next line moves the row
    // below up over it before reading it.
    ASSERT_EQ(0, std::memcmp(fast.next, plain.next, sizeof fast.next)) << "round " << round;
    ASSERT_EQ(0, std::memcmp(fast.spare, plain.spare, sizeof fast.spare)) << "round " << round;
  }
}

TEST(DiffusionSender, ALineAsWideAsTheRowsStaysInsideThem) {
  // The marked bytes on both sides of the rows reveal a write just outside them.
  struct Guarded {
    std::uint8_t before[16];
    ErrorRows<35> rows;
    std::uint8_t after[16];
  } g;
  std::memset(&g, 0xA5, sizeof g);
  std::memset(&g.rows, 0, sizeof g.rows);
  const Bytes values(40, 200);
  for (int i = 0; i < 4; ++i) {
    Collector c;  // the walk would make 40 dots; the rows take 32
    diffusion_sender<BitOrder::msb_first>(one_dot_per_value(values), g.rows, c);
    EXPECT_EQ(c.bytes.size(), 4u);
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(g.before[i] & g.after[i], 0xA5) << i;
  EXPECT_NE(g.rows.next[33], 0);  // the last position the row below takes is in use
}

TEST(DiffusionSender, LeastSignificantBitFirst) {
  // Each bit order gets its own rows, so both start from zero and build the same carries; only the
  // packing may differ. The 13 dots leave five in the last byte, in the high bits for one order
  // and the low bits for the other.
  ErrorRows<64> msb{}, lsb{};
  const Bytes values(13, 128);
  for (int line = 0; line < 5; ++line) {
    Collector m, l;
    diffusion_sender<BitOrder::msb_first>(one_dot_per_value(values), msb, m);
    diffusion_sender<BitOrder::lsb_first>(one_dot_per_value(values), lsb, l);
    ASSERT_EQ(m.bytes.size(), l.bytes.size());
    for (std::size_t i = 0; i < m.bytes.size(); ++i) {
      std::uint8_t r = 0;
      for (int k = 0; k < 8; ++k)
        if (m.bytes[i] & (1 << k)) r = static_cast<std::uint8_t>(r | (0x80 >> k));
      EXPECT_EQ(l.bytes[i], r) << "line " << line << " byte " << i;
    }
  }
}

}  // namespace
}  // namespace separation
