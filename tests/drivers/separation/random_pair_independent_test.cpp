// drv_sep300_ascii and drv_sep203_word worked out by hand: the published block, the answers to
// each function code, and the complete streams of tiny jobs in every colour mode and halftone.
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

struct Published {
  const char* name;
  const driver::ModuleImage& (*image)();
  int resolution, page_width, page_height;
  std::uint8_t color_kind;
  int color_selection;
};
void PrintTo(const Published& p, std::ostream* out) { *out << p.name; }

class RandomPairByHand : public testing::TestWithParam<Published> {};

TEST_P(RandomPairByHand, DescribePublishesItsGroupsInTheEarlierBlockOnly) {
  const Published& p = GetParam();
  Rig r{p.image()};
  r.block.fill(0xEE);
  ASSERT_EQ(r.call(DriverFunction::Describe), 1);
  const driver::DriverBlock b = r.b();
  EXPECT_EQ(r.pc.console(), std::string("initialize printer\n\r"));

  expect_fields({
      {"x_resolution", b.x_resolution(), p.resolution},
      {"y_resolution", b.y_resolution(), p.resolution},
      {"page_width", b.page_width(), p.page_width},
      {"page_height", b.page_height(), p.page_height},
      {"pass_count left as passed", static_cast<std::uint16_t>(b.pass_count()), 0xEEEE},
      {"x_position left as passed", static_cast<std::uint16_t>(b.x_position()), 0xEEEE},
      {"y_position left as passed", static_cast<std::uint16_t>(b.y_position()), 0xEEEE},
      {"dither kind", b.dither_options().kind(), 1},
      {"dither selection", b.dither_options().selection(), 0},
      {"colour kind", b.color_options().kind(), p.color_kind},
      {"colour selection", b.color_options().selection(), p.color_selection},
      {"status kind", b.status_messages().kind(), 2},
      {"status selection", b.status_messages().selection(), 0},
  });

  using Texts = std::vector<std::string>;
  EXPECT_EQ(list_texts(r, b.dither_options()), (Texts{"Newsprint dither.", "Random dither."}));
  EXPECT_EQ(list_texts(r, b.color_options()), (Texts{"Black output.", "3 color output.", "4 color output."}));
  EXPECT_EQ(list_texts(r, b.status_messages()), (Texts{"Yellow pass.", "Magenta pass.", "Cyan pass.", "Black pass."}));

  EXPECT_EQ(setting_bytes(b, driver::block_offset::black_level), (Bytes{1, 0, 0, 100}));
  EXPECT_EQ(setting_bytes(b, driver::block_offset::contrast), (Bytes{1, 0, 0, 99}));
  EXPECT_EQ(setting_bytes(b, driver::block_offset::brightness), (Bytes{1, 0, 0, 99}));
  EXPECT_EQ(setting_bytes(b, driver::block_offset::device_setting), Bytes(4, 0xEE));
  EXPECT_EQ(Bytes(b.bytes() + 67, b.bytes() + 74), Bytes(7, 0xEE)) << "no paper group in the earlier block";
}

TEST_P(RandomPairByHand, AnswersTheCodesAroundTheJob) {
  Rig r{GetParam().image()};
  r.call(DriverFunction::Describe);
  r.pc.clear();
  EXPECT_EQ(r.call(DriverFunction::Reserved4), 0);
  EXPECT_EQ(r.pc.console(), "");
  for (const std::uint16_t code : {7, 0x8000, 0xFFFF}) {
    r.pc.clear();
    r.b().set_function_code(code);
    EXPECT_EQ(r.module.call(r.block.address()), 0) << code;
    EXPECT_EQ(r.pc.console(), std::string("\nerror in function number to printer\n")) << code;
  }
  r.pc.clear();
  EXPECT_EQ(r.call(DriverFunction::SelectPaper), 1) << "the single paper";
  EXPECT_EQ(r.b().page_width(), GetParam().page_width);
  EXPECT_EQ(r.pc.console(), "");
  EXPECT_TRUE(r.sent().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pair, RandomPairByHand,
    testing::Values(Published{"drv_sep300_ascii", drv_sep300_ascii_image, 300, 2360, 3288, 0x1D, 2},
                    Published{"drv_sep203_word", drv_sep203_word_image, 203, 1560, 1908, 0x08, 1}),
    [](const testing::TestParamInfo<Published>& i) { return std::string(i.param.name); });

struct StreamCase {
  const char* name;
  const driver::ModuleImage& (*image)();
  int source_width, source_height, output_width, output_height, color, dither, bits, x, y;
  std::vector<Bytes> lines;
  const char* expected;
};
void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

// Each case is a fresh module, so the random generator starts from its state at load.
const StreamCase kStreams[] = {
    // Four passes: the page header with ink 1, then ink 2, 3 and 0 with the same place and size.
    // Yellow starts on screen row 6, magenta 4, cyan 2, black 0. Yellow line 1, light 128 (level
    // 15) against row 6 (8 3 2 9 24 29 30 23): 0xF0. Black line 2 is half the ink of the
    // lightest plane: levels 15 15 15 15 13 10 8 5 against row 1 (.. 11 4 1 7): 0x0E.
    {"ascii_four_colours_newsprint", drv_sep300_ascii_image, 8, 2, 8, 2, 2, 0, 8, 100, 50,
     {line_of({0, 32, 64, 96, 128, 160, 192, 224}, {255, 223, 191, 159, 127, 95, 63, 31}, Bytes(8, 128)),
      line_of(Bytes(8, 0), {0, 0, 0, 0, 40, 80, 120, 160}, Bytes(8, 0))},
     "1B 5A 1B 4E '01' 1B 49 '1' '0050' '0100' '001' '0002'  F0 FF "
     "1B 49 '2' '0050' '0100' '001' '0002'  03 F8 "
     "1B 49 '3' '0050' '0100' '001' '0002'  8E FF "
     "1B 49 '0' '0050' '0100' '001' '0002'  00 0E "
     "1B 50 34"},
    // Two values over three dots: the walk along the column bitmap takes the second value one dot
    // early and stops when the values run out, so the third dot stays blank.
    {"ascii_two_values_over_three_dots", drv_sep300_ascii_image, 2, 1, 3, 1, 1, 0, 8, 0, 0,
     {line_of({0, 255}, {0, 255}, {0, 255})},
     "1B 5A 1B 4E '01' 1B 49 '1' '0000' '0000' '001' '0001'  80 "
     "1B 49 '2' '0000' '0000' '001' '0001'  80 "
     "1B 49 '3' '0000' '0000' '001' '0001'  80  1B 50 34"},
    // Black output at 4 bits: each weighted term rounded, white's 16 taken as 15, then widened:
    // light 240, 32, 80 give levels 1, 27, 21 against row 0 (18 27 23): 0x40; row 1 prints none.
    {"ascii_grey_of_four_bit_samples", drv_sep300_ascii_image, 3, 2, 3, 2, 0, 0, 4, 7, 1234,
     {line_of({15, 0, 0}, {15, 0, 15}, {15, 15, 0}), line_of({15, 0, 0}, {15, 0, 15}, {15, 15, 0})},
     "1B 5A 1B 4E '01' 1B 49 '0' '1234' '0007' '001' '0002'  40 00  1B 50 34"},
    // Random dither just after load, ink 128: noise B3 64 5E 95 CC 9F C1 EF gives 0x9F; each
    // line draws source_width + 3 noise bytes, so line 2 starts on the twelfth.
    {"ascii_random_from_load", drv_sep300_ascii_image, 8, 2, 8, 2, 1, 1, 8, 0, 0,
     {line_of(Bytes(8, 127), Bytes(8, 127), Bytes(8, 127)), line_of(Bytes(8, 127), Bytes(8, 127), Bytes(8, 127))},
     "1B 5A 1B 4E '01' 1B 49 '1' '0000' '0000' '001' '0002'  9F 59 "
     "1B 49 '2' '0000' '0000' '001' '0002'  BE 75 "
     "1B 49 '3' '0000' '0000' '001' '0002'  02 2E  1B 50 34"},
    {"word_random_from_load", drv_sep203_word_image, 8, 2, 8, 2, 1, 1, 8, 0, 0,
     {line_of(Bytes(8, 127), Bytes(8, 127), Bytes(8, 127)), line_of(Bytes(8, 127), Bytes(8, 127), Bytes(8, 127))},
     "1B 34 0000 0200 0000 0800  F9 9A  7D AE  40 74"},
    // One header of words for the whole job: x, lines, y, dots a line. Dots go least significant
    // bit first and read the mirrored cell: yellow row 6 gives 0x71, magenta row 4 0xF0; ten
    // dots make two bytes a line.
    {"word_three_colours_ten_dots", drv_sep203_word_image, 10, 1, 10, 1, 1, 0, 8, 100, 50,
     {line_of(Bytes(10, 0), Bytes(10, 127), {0, 32, 64, 96, 128, 160, 192, 224, 255, 255})},
     "1B 34 6400 0100 3200 1000  71 00  F0 00  FF 03"},
    // Reduced across, every value still takes one dot: three dots in one byte.
    {"word_reduced_across_one_dot_a_value", drv_sep203_word_image, 3, 1, 2, 1, 1, 0, 8, 1, 2,
     {line_of({0, 255, 0}, {0, 255, 0}, {0, 255, 0})},
     "1B 34 0100 0100 0200 0800  05 05 05"},
    // Random dither enlarged: the first value takes one dot, the second two, the last dot stays
    // blank; each dot of a value adds its ink to the same sum, and each raster line draws fresh
    // noise (line 2 from the sixth byte). Grey 82 and 137 give ink 173 and 118.
    {"ascii_random_grey_enlarged", drv_sep300_ascii_image, 2, 1, 4, 2, 0, 1, 8, 0, 0,
     {line_of({60, 200}, {100, 30}, {150, 90})},
     "1B 5A 1B 4E '01' 1B 49 '0' '0000' '0000' '001' '0002'  A0 C0  1B 50 34"},
    // Reduced down, three source lines print two raster lines, and the header announces the two
    // it sends.
    {"word_reduced_down_announces_the_lines_it_sends", drv_sep203_word_image, 8, 3, 8, 2, 1, 0, 8, 0, 0,
     {line_of(Bytes(8, 0), Bytes(8, 0), Bytes(8, 0)), line_of(Bytes(8, 0), Bytes(8, 0), Bytes(8, 0)),
      line_of(Bytes(8, 0), Bytes(8, 0), Bytes(8, 0))},
     "1B 34 0000 0200 0000 0800  FF FF  FF FF  FF FF"},
};

class RandomPairStream : public testing::TestWithParam<StreamCase> {};

TEST_P(RandomPairStream, IsTheStreamWorkedOutByHand) {
  const StreamCase& c = GetParam();
  Rig r{c.image()};
  r.describe_for(c.source_width, c.source_height, c.output_width, c.output_height, c.color, c.dither, c.bits);
  r.b().set_x_position(static_cast<std::int16_t>(c.x));
  r.b().set_y_position(static_cast<std::int16_t>(c.y));
  ASSERT_TRUE(r.run_job(c.lines));
  EXPECT_EQ(first_difference(r.sent(), bytes_of(c.expected)), "");
}

INSTANTIATE_TEST_SUITE_P(Jobs, RandomPairStream, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace separation_test
