// drv_sep300_ascii and drv_sep203_word: what they publish in the earlier block, their page headers,
// the random dither running on from load, the clustered screen in both bit orders and raster lines
// of exactly image_bytes bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/separation/random_dither.h"
#include "tests/drivers/separation/separation_rig.h"

namespace separation_test {
namespace {

using driver::DriverFunction;
using test_support::bytes_of;
using test_support::first_difference;

// Runs the two modules that offer a random dither and checks their published block, command
// headers and printed dots. Tests on single lines call BeginJob and NextPass, clear the recorded
// output and then send lines, so that only raster bytes remain; tests on whole jobs use run_job.
// The noise state lives in the loaded module and moves on with every random line, so a test that
// needs known noise must start from a fresh Rig. lsb_first tells which end of a byte holds the
// leftmost dot.
struct Pair {
  const char* name;
  const driver::ModuleImage& (*image)();
  int resolution, page_width, page_height;
  std::uint8_t color_kind;
  std::int8_t color_selection;
  bool lsb_first;
};

void PrintTo(const Pair& c, std::ostream* out) { *out << c.name; }
const Pair kPairs[] = {
    {"drv_sep300_ascii", drv_sep300_ascii_image, 300, 2360, 3288, 0x1D, 2, false},
    {"drv_sep203_word", drv_sep203_word_image, 203, 1560, 1908, 0x08, 1, true},
};

class EachOfThePair : public testing::TestWithParam<Pair> {};

TEST_P(EachOfThePair, DescribeKeepsToTheEarlierBlockAndLeavesThePositions) {
  const Pair& p = GetParam();
  Rig r{p.image()};
  // A field that still reads 0xEEEE afterwards was not written by Describe, which is how the
  // positions and the bytes past 66 are checked.
  r.block.fill(0xEE);
  ASSERT_EQ(r.call(DriverFunction::Describe), 1);
  const driver::DriverBlock b = r.b();
  EXPECT_EQ(r.pc.console(), "initialize printer\n\r");
  EXPECT_EQ(b.x_resolution(), p.resolution);
  EXPECT_EQ(b.y_resolution(), p.resolution);
  EXPECT_EQ(b.page_width(), p.page_width);
  EXPECT_EQ(b.page_height(), p.page_height);
  EXPECT_EQ(b.x_position(), static_cast<std::int16_t>(0xEEEE));
  EXPECT_EQ(b.y_position(), static_cast<std::int16_t>(0xEEEE));
  EXPECT_EQ(Bytes(r.block.bytes() + 67, r.block.bytes() + 74), Bytes(7, 0xEE)) << "bytes 67-73 untouched";
  EXPECT_EQ(b.color_options().kind(), p.color_kind);
  EXPECT_EQ(b.color_options().selection(), p.color_selection);
  EXPECT_EQ(list_texts(r, b.color_options()), (std::vector<std::string>{"Black output.", "3 color output.", "4 color output."}));
  EXPECT_EQ(list_texts(r, b.dither_options()), (std::vector<std::string>{"Newsprint dither.", "Random dither."}));
  const std::uint8_t* black = b.bytes() + driver::block_offset::black_level;
  EXPECT_EQ(Bytes(black, black + 4), (Bytes{1, 0, 0, 100}));

  // SelectPaper writes the same page again and takes any selection the host leaves.
  r.b().set_page_width(1);
  // The width was set to 1 just before, so finding the page width again proves that the call wrote
  // it.
  EXPECT_EQ(r.call(DriverFunction::SelectPaper), 1);
  EXPECT_EQ(r.b().page_width(), p.page_width);
  EXPECT_EQ(Bytes(r.block.bytes() + 67, r.block.bytes() + 74), Bytes(7, 0xEE));
}

// Light 127 in every plane: ink 128 with contrast and brightness 0.
TEST_P(EachOfThePair, RandomDitherJustAfterLoadAndRunningOnFromLineToLine) {
  const Pair& p = GetParam();
  Rig r{p.image()};
  r.describe_for(8, 2, 8, 2, /*color*/ 1, /*dither*/ 1);
  ASSERT_EQ(r.call(DriverFunction::BeginJob), 1);
  ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
  // Drops the header bytes, leaving only raster bytes to be counted below.
  r.pc.clear();
  ASSERT_EQ(r.put_line(uniform_line(8, 127, 127, 127)), 1);
  ASSERT_EQ(r.put_line(uniform_line(8, 127, 127, 127)), 1);
  const Bytes sent = r.sent();
  ASSERT_EQ(sent.size(), 2u);
  // The same dots in both orders: 0x9F is 10011111 and 0xF9 is its mirror image, so dots 0 and 3
  // to 7 print.
  EXPECT_EQ(sent[0], p.lsb_first ? 0xF9 : 0x9F);
  // The second line starts at the twelfth noise byte: eight for the values and three more.
  std::uint16_t state = separation::kNoiseSeed;
  // next_noise advances the state passed to it. Starting from the seed also checks that Describe,
  // BeginJob and NextPass draw no noise of their own.
  for (int i = 0; i < 11; ++i) separation::next_noise(state);
  unsigned expected = 0;
  for (int x = 0; x < 8; ++x) {
    // Ink 128 plus the noise byte prints a dot when the sum reaches 256, that is for noise of 128
    // or more: 0xB3 gives 307 >> 8 = 1, 0x64 gives 228 >> 8 = 0.
    const unsigned dot = (separation::next_noise(state) + 128u) >> 8;
    expected |= dot << (p.lsb_first ? x : 7 - x);
  }
  EXPECT_EQ(sent[1], expected);
}

TEST_P(EachOfThePair, TheGeneratorRunsOnIntoTheNextJob) {
  const Pair& p = GetParam();
  Rig r{p.image()};
  r.describe_for(64, 4, 64, 4, /*color*/ 1, /*dither*/ 1);
  const std::vector<Bytes> lines(4, uniform_line(64, 127, 127, 127));
  ASSERT_TRUE(r.run_job(lines));
  // Copied before the clear below, which empties the recorded output but leaves the module's noise
  // state as it is.
  const Bytes first = r.sent();
  r.pc.clear();
  ASSERT_TRUE(r.run_job(lines));
  EXPECT_EQ(first.size(), r.sent().size());
  EXPECT_NE(first, r.sent()) << "the second job takes the noise where the first left it";
}

TEST_P(EachOfThePair, NewsprintStartsYellowOnRowSixInEitherBitOrder) {
  const Pair& p = GetParam();
  Rig r{p.image()};
  r.describe_for(16, 1, 16, 1, /*color*/ 1, /*dither*/ 0);
  ASSERT_EQ(r.call(DriverFunction::BeginJob), 1);
  ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
  r.pc.clear();
  ASSERT_EQ(r.put_line(uniform_line(16, 127, 127, 127)), 1);
  // Row 6 has thresholds 8 3 2 9 in the high half of the byte and 24 29 30 23 in the low half;
  // half ink passes only the first four. The least-significant-first module mirrors the cell as
  // well, so its byte is equal although its dots fall in the other half.
  EXPECT_EQ(r.sent(), (Bytes{0xF0, 0xF0}));
}

// Every raster line carries image_bytes bytes, however the walk across ends.
TEST_P(EachOfThePair, EveryLineHasExactlyImageBytes) {
  const Pair& p = GetParam();
  struct Case {
    int source_width, output_width;
    std::size_t image_bytes;
  };
  // When the picture is reduced, each source value still takes a dot, so the larger width decides:
  // 30 -> 20 needs 30 dots or 4 bytes, 60 -> 31 needs 60 dots or 8. Enlarged, the output width
  // counts: 5 -> 13 gives 2.
  for (const Case c : {Case{16, 16, 2}, Case{8, 16, 2}, Case{5, 13, 2}, Case{30, 20, 4}, Case{60, 31, 8}, Case{1, 1, 1}}) {
    for (int dither : {0, 1}) {
      Rig r{p.image()};
      r.describe_for(c.source_width, 3, c.output_width, 3, /*color*/ 1, dither);
      ASSERT_EQ(r.call(DriverFunction::BeginJob), 1);
      ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
      r.pc.clear();
      for (int line = 0; line < 3; ++line) ASSERT_EQ(r.put_line(uniform_line(c.source_width, 0, 0, 0)), 1);
      EXPECT_EQ(r.sent().size(), 3 * c.image_bytes) << c.source_width << " -> " << c.output_width << ", dither " << dither;
    }
  }
}

TEST_P(EachOfThePair, GreyAndBlackTakeWidenedSamples) {
  const Pair& p = GetParam();
  // Grey of white at 4 bits: the rounded terms add up to 16, kept at 15, widened to 240: ink 15,
  // level 1, nothing on row 0. Unkept, 16 widened would wrap to 0 and print full ink.
  if (p.color_kind & 0x04) {
    // Only the module whose colour kind has this bit runs the grey job; the word printer refuses
    // colour selection 0. For samples of 15 the weighted terms 8.85, 4.5 and 1.65 round to 9, 5
    // and 2, the 16 named above.
    Rig r{p.image()};
    r.describe_for(8, 1, 8, 1, /*color*/ 0, /*dither*/ 0, /*bits*/ 4);
    ASSERT_TRUE(r.run_job({uniform_line(8, 15, 15, 15)}));
    const Bytes sent = r.sent();
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent[sent.size() - 1 - 3], 0x00) << "the one raster line, before ESC P 4";
  }
  // A colour sample of 1 at 1 bit is widened to 128, not 255: ink 127, level 15.
  {
    Rig r{p.image()};
    r.describe_for(8, 1, 8, 1, /*color*/ 1, /*dither*/ 0, /*bits*/ 1);
    ASSERT_EQ(r.call(DriverFunction::BeginJob), 1);
    ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
    r.pc.clear();
    ASSERT_EQ(r.put_line(uniform_line(8, 1, 1, 1)), 1);
    // Level 15, row 6 of the cell: thresholds 8 3 2 9 | 24 29 30 23 (255 would be level 31: 0xFF).
    EXPECT_EQ(r.sent(), Bytes{0xF0});
  }
}

TEST_P(EachOfThePair, EveryDitherSelectionButZeroIsTheRandomDither) {
  const Pair& p = GetParam();
  auto job = [&](int dither) {
    // Each job gets a newly loaded module, so the noise starts at the same place; with a shared
    // one, equal selections would give different streams.
    Rig r{p.image()};
    r.describe_for(16, 2, 16, 2, /*color*/ 1, dither);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return void and the lambda
    // returns bytes.
    EXPECT_TRUE(r.run_job(std::vector<Bytes>(2, uniform_line(16, 127, 127, 127)))) << "dither " << dither;
    return r.sent();
  };
  const Bytes random = job(1);
  EXPECT_NE(job(0), random);
  // Unlike an out-of-range colour selection, an unknown or negative dither selection is not
  // refused.
  for (int dither : {2, 9, -1, -128}) EXPECT_EQ(job(dither), random) << "dither " << dither;
}

INSTANTIATE_TEST_SUITE_P(Pair, EachOfThePair, testing::ValuesIn(kPairs),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The stream of a whole job with its picture lines cut out: the command bytes only.
Bytes commands_of(const Bytes& sent, const std::vector<std::size_t>& header_sizes, std::size_t pass_bytes) {
  Bytes out;
  std::size_t at = 0;
  for (std::size_t size : header_sizes) {
    // A stream that is too short yields the commands found so far, so the caller's comparison
    // fails instead of reading past the end.
    if (at + size > sent.size()) return out;
    out.insert(out.end(), sent.begin() + static_cast<std::ptrdiff_t>(at), sent.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size + pass_bytes;
  }
  at -= pass_bytes;
  // Stepping back and adding the picture again, capped at the stream's size, finds the commands
  // after the last picture. If the stream stops inside that picture, nothing is appended.
  out.insert(out.end(), sent.begin() + static_cast<std::ptrdiff_t>(std::min(at + pass_bytes, sent.size())), sent.end());
  return out;
}

TEST(Sep300Ascii, FourColourJobHeadersCarryInkPlaceAndSize) {
  Rig r{drv_sep300_ascii_image()};
  // 1180 -> 2360 dots: 295 bytes a line; 1500 -> 3000 lines.
  r.describe_for(1180, 1500, 2360, 3000, /*color*/ 2, /*dither*/ 0);
  r.b().set_x_position(100);
  r.b().set_y_position(50);
  ASSERT_TRUE(r.run_job(std::vector<Bytes>(1500, uniform_line(1180, 255, 255, 255))));
  const Bytes sent = r.sent();
  const std::size_t pass_bytes = 295u * 3000u;
  // The vertical position comes before the horizontal one, then bytes a line in three digits and
  // the number of lines in four.
  const Bytes fields = bytes_of("'0050' '0100' '295' '3000'");
  const Bytes expected = bytes_of("1B 'Z' 1B 'N' '01' 1B 'I' '1'") + fields + bytes_of("1B 'I' '2'") + fields +
                         bytes_of("1B 'I' '3'") + fields + bytes_of("1B 'I' '0'") + fields + bytes_of("1B 'P' '4'");
  EXPECT_EQ(sent.size(), expected.size() + 4 * pass_bytes);
  // The first header is 24 bytes because it opens the page: 2 + 4 bytes of commands, 3 for the ink
  // and 15 digits. Later passes need only the last 18.
  EXPECT_EQ(first_difference(commands_of(sent, {24, 18, 18, 18}, pass_bytes), expected), "");
}

TEST(Sep203Word, ThreeColourJobHasOneHeaderAndNothingElse) {
  Rig r{drv_sep203_word_image()};
  // 780 -> 1560 dots: 195 bytes a line; 954 -> 1908 lines.
  r.describe_for(780, 954, 1560, 1908, /*color*/ 1, /*dither*/ 1);
  r.b().set_x_position(100);
  r.b().set_y_position(50);
  ASSERT_TRUE(r.run_job(std::vector<Bytes>(954, uniform_line(780, 255, 255, 255))));
  const Bytes sent = r.sent();
  ASSERT_EQ(sent.size(), 10 + 3u * 1908u * 195u);
  // Words with the low byte first: 0x0064 = 100 across, 0x0774 = 1908 lines, 0x0032 = 50 down,
  // 0x0618 = 1560 dots a line.
  EXPECT_EQ(first_difference(Bytes(sent.begin(), sent.begin() + 10), bytes_of("1B 34 64 00 74 07 32 00 18 06")), "");
  // Ink 0 plus a noise byte stays below 256, so even the random dither sets no dot, and any stray
  // command byte between passes would show up.
  EXPECT_EQ(Bytes(sent.begin() + 10, sent.end()), Bytes(sent.size() - 10, 0x00)) << "white prints nothing";
}

TEST(Sep300Ascii, APositionBeyondFourDigitsNeverWidensItsField) {
  Rig r{drv_sep300_ascii_image()};
  r.describe_for(8, 1, 8, 1, /*color*/ 0, /*dither*/ 0);
  r.b().set_x_position(driver::position_default);
  r.b().set_y_position(-1);
  ASSERT_TRUE(r.run_job({uniform_line(8, 255, 255, 255)}));
  // -1 is taken as the unsigned 65535 and only its last four digits are sent, 5535. The field
  // keeps its width, so the fields after it stay in place.
  EXPECT_EQ(first_difference(r.sent(), bytes_of("1B 'Z' 1B 'N' '01' 1B 'I' '0' '5535' '3536' '001' '0001' 00 1B 'P' '4'")), "");
}

TEST(RandomPair, RefusesJobsItCannotCarry) {
  struct Case {
    const char* what;
    const driver::ModuleImage& (*image)();
    int source_width, output_width, color, bits;
  };
  // Each row breaks one limit and keeps the rest valid: 1600 dots exceed the word printer's 1560,
  // and 40 is less than half of 100.
  const Case cases[] = {
      {"a colour mode the word printer does not offer", drv_sep203_word_image, 8, 8, 2, 8},
      {"black output on the word printer", drv_sep203_word_image, 8, 8, 0, 8},
      {"depth 0", drv_sep300_ascii_image, 8, 8, 1, 0},
      {"wider than the line buffer", drv_sep300_ascii_image, 1366, 1366, 1, 8},
      {"more dots than the page", drv_sep203_word_image, 1000, 1600, 1, 8},
      {"reduced beyond half", drv_sep300_ascii_image, 100, 40, 1, 8},
  };
  for (const Case& c : cases) {
    Rig r{c.image()};
    r.describe_for(c.source_width, 1, c.output_width, 1, c.color, 1, c.bits);
    expect_job_refused(r, c.what);
  }
}

}  // namespace
}  // namespace separation_test
