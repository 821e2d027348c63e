// drv_s5232 worked out by hand: the whole block Describe publishes, and the complete streams of
// tiny jobs in each colour mode and halftone, read against the printer's rules rather than the code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drivers/separation/separation_rig.h"
#include "tests/support/published_block.h"

namespace separation_test {
namespace {

using driver::DriverFunction;
using test_support::bytes_of;
using test_support::expect_fields;
using test_support::first_difference;
using test_support::line_of;
using test_support::setting_bytes;

TEST(S5232ByHand, DescribePublishesItsGroupsTextsAndNumbersAndNothingElse) {
  Rig r{drv_s5232_image()};
  r.block.fill(0xEE);
  ASSERT_EQ(r.call(DriverFunction::Describe), 1);
  const driver::DriverBlock b = r.b();
  EXPECT_EQ(r.pc.console(), std::string("Schlumberger 5232 printer driver installed\n\r"));
  EXPECT_EQ(r.sent(), Bytes{}) << "the banner goes to the console only";

  expect_fields({
      {"x_resolution", b.x_resolution(), 299},  // 3000 dots over 2566/256 inch
      {"y_resolution", b.y_resolution(), 300},
      {"page_width", b.page_width(), 3000},
      {"page_height", b.page_height(), 4508},
      {"pass_count left as passed", static_cast<std::uint16_t>(b.pass_count()), 0xEEEE},
      {"x_position", static_cast<std::uint16_t>(b.x_position()), 0x8300},
      {"y_position", static_cast<std::uint16_t>(b.y_position()), 0x8300},
      {"dither kind", b.dither_options().kind(), 1},
      {"dither selection", b.dither_options().selection(), 0},
      {"colour kind", b.color_options().kind(), 0x1D},
      {"colour selection", b.color_options().selection(), 1},
      {"status kind", b.status_messages().kind(), 2},
      {"status selection", b.status_messages().selection(), 0},
      {"paper kind", b.paper_sizes().kind(), 0x0D},
      {"paper selection", b.paper_sizes().selection(), 1},
  });

  using Texts = std::vector<std::string>;
  EXPECT_EQ(list_texts(r, b.dither_options()), (Texts{"Newsprint dither.", "Diffusion dither."}));
  EXPECT_EQ(list_texts(r, b.color_options()), (Texts{"Black output.", "3 color output.", "4 color output."}));
  EXPECT_EQ(list_texts(r, b.status_messages()), (Texts{"Yellow pass.", "Magenta pass.", "Cyan pass.", "Black pass."}));
  EXPECT_EQ(list_texts(r, b.paper_sizes()), (Texts{"A size  8.5x11 inches.", "B size  11x17 inches."}));

  EXPECT_EQ(setting_bytes(b, driver::block_offset::black_level), (Bytes{2, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(setting_bytes(b, driver::block_offset::contrast), (Bytes{1, 0, 0, 99}));
  EXPECT_EQ(setting_bytes(b, driver::block_offset::brightness), (Bytes{1, 0, 0, 99}));
  EXPECT_EQ(setting_bytes(b, driver::block_offset::device_setting), Bytes(4, 0xEE)) << "not published";
}

TEST(S5232ByHand, SelectPaperTakesBothEntriesAtThreeHundredDotsAndRefusesTheThird) {
  Rig r{drv_s5232_image()};
  r.call(DriverFunction::Describe);
  r.pc.clear();
  r.b().paper_sizes().set_selection(0);
  ASSERT_EQ(r.call(DriverFunction::SelectPaper), 1);
  EXPECT_EQ(r.b().x_resolution(), 300);
  EXPECT_EQ(r.b().y_resolution(), 300);
  EXPECT_EQ(r.b().page_width(), 3000);
  EXPECT_EQ(r.b().page_height(), 2041);
  EXPECT_EQ(r.pc.console(), "");

  r.b().paper_sizes().set_selection(2);
  EXPECT_EQ(r.call(DriverFunction::SelectPaper), 0);
  EXPECT_EQ(r.pc.console(), std::string("\nThat size not available\n"));
  EXPECT_EQ(r.b().page_height(), 2041) << "the previous paper stays";
}

TEST(S5232ByHand, BrightnessLiftsThroughTheBrightnessCurveWithNoColourTerm) {
  // Brightness 99 turns light 0 1 2 10 45 128 200 255 into ink 255 255 223 146 80 32 12 0:
  // levels 63 63 55 36 20 8 3 0 against row 0 (36 54 46 40 29 11 19 25) print the first three.
  Rig r{drv_s5232_image()};
  r.describe_for(8, 1, 8, 1, 1, 0);
  r.b().brightness().set_value(99);
  const Bytes ramp{0, 1, 2, 10, 45, 128, 200, 255};
  ASSERT_TRUE(r.run_job({line_of(ramp, ramp, ramp)}));
  EXPECT_EQ(first_difference(r.sent(), bytes_of("1B 34 00 01 81 E0  1B 03  1B 34 00 01 81 E0  1B 03 "
                                                "1B 34 00 01 81 E0  1B 03")),
            "");
}

TEST(S5232ByHand, TheNextJobDiffusesFromTheSeedTheLastOneLeft) {
  // EndJob seeds the rows and BeginJob leaves them: ink 128 prints every dot from the first line.
  Rig r{drv_s5232_image()};
  const std::vector<Bytes> lines(2, line_of(Bytes(2, 127), Bytes(2, 127), Bytes(2, 127)));
  r.describe_for(2, 2, 8, 2, 0, 1);
  ASSERT_TRUE(r.run_job(lines));
  r.pc.clear();
  ASSERT_TRUE(r.run_job(lines));
  EXPECT_EQ(first_difference(r.sent(), bytes_of("1B 34 00 01 81 FF  1B 34 00 01 81 FF  1B 03")), "");
}

struct StreamCase {
  const char* name;
  int source_width, source_height, output_width, output_height, color, dither, bits;
  std::vector<Bytes> lines;
  const char* expected;
};
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

// Each case is a fresh module, so the diffusion starts from zero rows.
const StreamCase kStreams[] = {
    // Yellow takes plane 2, magenta plane 1, cyan plane 0, each on screen rows 0, 1 of its pass;
    // the black pass is half the ink of the lightest plane. Line 2 of yellow: ink 255-0..255-224
    // gives levels 63 55 47 39 31 23 15 7 against row 1 (44 58 63 52 21 7 1 13): 0x8E.
    {"four_colours_newsprint", 8, 2, 8, 2, 2, 0, 8,
     {line_of({0, 32, 64, 96, 128, 160, 192, 224}, {255, 223, 191, 159, 127, 95, 63, 31}, Bytes(8, 128)),
      line_of({255, 223, 191, 159, 127, 95, 63, 31}, Bytes(8, 128), {0, 32, 64, 96, 128, 160, 192, 224})},
     "1B 34 00 01 81 0F  1B 34 00 01 81 8E  1B 03 "
     "1B 34 00 01 81 0F  1B 34 00 01 81 0F  1B 03 "
     "1B 34 00 01 81 EC  1B 34 00 01 81 0F  1B 03 "
     "1B 34 00 01 81 04  1B 34 00 01 81 06  1B 03"},
    // Ten dots: two bytes a line, the second completed with 0 bits; a line printed twice moves on
    // to the next screen row (level 32 on rows 0 and 1 both give 0x0F); full ink prints 0xFF C0.
    {"three_colours_ten_dots_twice_down", 10, 1, 10, 2, 1, 0, 8,
     {line_of(Bytes(10, 0), Bytes(10, 255), Bytes(10, 127))},
     "1B 34 00 02 81 0F 00  1B 34 00 02 81 0F 00  1B 03 "
     "1B 34 00 02 81 00 00  1B 34 00 02 81 00 00  1B 03 "
     "1B 34 00 02 81 FF C0  1B 34 00 02 81 FF C0  1B 03"},
    // The grey truncates the whole weighted sum of the raw 4-bit samples once, and only then is
    // remapped: each pixel sits just above the threshold of its column on row 0, where a grey
    // rounded per term or taken from remapped samples falls just below.
    {"grey_of_four_bit_samples", 8, 1, 8, 1, 0, 0, 4,
     {line_of({1, 0, 0, 0, 4, 11, 8, 6}, {15, 3, 9, 14, 15, 15, 15, 14}, {14, 14, 15, 14, 14, 14, 13, 14})},
     "1B 34 00 01 81 FF  1B 03"},
    // Two values over three dots: the walk across starts at 0, so the first value takes two dots.
    // Yellow: levels 58, 13 against 36 54 46 gives 1 1 0; magenta and cyan: level 63 everywhere.
    {"two_values_over_three_dots", 2, 1, 3, 1, 1, 0, 8,
     {line_of({0, 0}, {0, 0}, {20, 200})},
     "1B 34 00 01 81 C0  1B 03  1B 34 00 01 81 E0  1B 03  1B 34 00 01 81 E0  1B 03"},
    // Diffusion of ink 128: the first pass runs on zero rows (0x00, then 0x36); every later pass
    // starts on the seed 0x81 0x80, where 128 always carries out.
    {"diffusion_from_zero_rows_then_from_the_seed", 2, 2, 8, 2, 1, 1, 8,
     {line_of(Bytes(2, 127), Bytes(2, 127), Bytes(2, 127)), line_of(Bytes(2, 127), Bytes(2, 127), Bytes(2, 127))},
     "1B 34 00 01 81 00  1B 34 00 01 81 36  1B 03 "
     "1B 34 00 01 81 FF  1B 34 00 01 81 FF  1B 03 "
     "1B 34 00 01 81 FF  1B 34 00 01 81 FF  1B 03"},
    // The black pass is half the ink of the lightest plane: 127, 82, 0. On the seed, 127 + 0x80 at
    // the first dot stays blank; the second dot carries out with what the first passed on.
    {"four_colours_diffusion_black_is_half", 3, 1, 3, 1, 2, 1, 8,
     {line_of({0, 10, 255}, {0, 90, 255}, {0, 50, 0})},
     "1B 34 00 01 81 E0  1B 03  1B 34 00 01 81 C0  1B 03  1B 34 00 01 81 C0  1B 03  1B 34 00 01 81 40  1B 03"},
};

class S5232Stream : public testing::TestWithParam<StreamCase> {};

TEST_P(S5232Stream, IsTheStreamWorkedOutByHand) {
  const StreamCase& c = GetParam();
  Rig r{drv_s5232_image()};
  r.describe_for(c.source_width, c.source_height, c.output_width, c.output_height, c.color, c.dither, c.bits);
  ASSERT_TRUE(r.run_job(c.lines));
  EXPECT_EQ(first_difference(r.sent(), bytes_of(c.expected)), "");
}

INSTANTIATE_TEST_SUITE_P(Jobs, S5232Stream, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace separation_test
