// drv_band4g and drv_band4i worked out by hand: the published block, the answers to each code,
// and the complete streams of tiny jobs in both halftones, records and band ends included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drivers/band4/band4_host.h"
#include "tests/support/published_block.h"

using namespace driver;
using namespace band4_test;
using test_support::expect_fields;
using test_support::first_difference;
using test_support::line_of;
using test_support::setting_bytes;

namespace {

class Band4ByHand : public testing::TestWithParam<Band4Module> {};

TEST_P(Band4ByHand, DescribePublishesItsGroupsInTheEarlierBlockOnly) {
  Band4Host host(GetParam());
  host.block.fill(0xEE);
  host.pc.clear();
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  const DriverBlock b = host.block.view();
  EXPECT_EQ(host.pc.console(), std::string("initialize printer\n\r"));
  EXPECT_TRUE(host.pc.sent().empty());

  expect_fields({
      {"x_resolution", b.x_resolution(), 120},
      {"y_resolution", b.y_resolution(), 120},
      {"page_width", b.page_width(), 1020},
      {"page_height", b.page_height(), 1320},
      {"pass_count", b.pass_count(), 1},
      {"x_position left as passed", static_cast<std::uint16_t>(b.x_position()), 0xEEEE},
      {"y_position left as passed", static_cast<std::uint16_t>(b.y_position()), 0xEEEE},
      {"dither kind", b.dither_options().kind(), 1},
      {"dither selection", b.dither_options().selection(), 0},
      {"colour kind", b.color_options().kind(), 1},
      {"colour selection", b.color_options().selection(), 0},
      {"status kind", b.status_messages().kind(), 2},
      {"status selection", b.status_messages().selection(), 0},
  });

  const auto texts = [&](OptionList l) {
    std::vector<std::string> out;
    for (const auto& t : read_list_texts(host.pc.machine.memory, l)) out.push_back(t.value_or("<unreadable>"));
    return out;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(texts(b.dither_options()), (Texts{"Newsprint dither.", "Random dither."}));
  EXPECT_EQ(texts(b.color_options()), (Texts{"Color output.", " ", " ", " "}));
  EXPECT_EQ(texts(b.status_messages()), (Texts{"Now printing picture."}));

  EXPECT_EQ(setting_bytes(b, block_offset::black_level), (Bytes{1, 0, 0, 50}));
  EXPECT_EQ(setting_bytes(b, block_offset::contrast), (Bytes{1, 0, 0, 99}));
  EXPECT_EQ(setting_bytes(b, block_offset::brightness), (Bytes{1, 0, 0, 99}));
  EXPECT_EQ(setting_bytes(b, block_offset::device_setting), Bytes(4, 0xEE));
  EXPECT_EQ(Bytes(b.bytes() + 67, b.bytes() + 74), Bytes(7, 0xEE)) << "no paper group in the earlier block";
}

TEST_P(Band4ByHand, AnswersTheCodesAroundTheJob) {
  Band4Host host(GetParam());
  ASSERT_EQ(host.begin(Picture::uniform(2, 2, 0, 0, 0), {.output_width = 2, .output_height = 2}), 1);
  host.pc.clear();
  EXPECT_EQ(host.call(DriverFunction::NextPass), 1);
  EXPECT_EQ(host.call(DriverFunction::Reserved4), 0);
  EXPECT_EQ(host.pc.console(), "");
  EXPECT_EQ(host.call(DriverFunction::EndJob), 1) << "no band open";
  EXPECT_TRUE(host.pc.sent().empty());
  EXPECT_EQ(host.call(DriverFunction::SelectPaper), 0);
  EXPECT_EQ(host.pc.console(), std::string("\nerror in function number to scanner\n"));
}

INSTANTIATE_TEST_SUITE_P(Modules, Band4ByHand, testing::Values(kBand4g, kBand4i), module_name);

struct StreamCase {
  const char* name;
  Picture picture;
  Job job;
  std::vector<Piece> pieces;
};

const std::vector<StreamCase>& stream_cases() {
  static const std::vector<StreamCase> cases{
      // 1:1 down prints the first source line twice. Line 1, screen row 0: plane 1 at level 15
      // is all dots; plane 2 at levels 0 2 4 6 8 10 12 15 through T1 gives 0x03; plane 0 at 15 13
      // 11 9 7 5 3 0 through T2 gives 0xE0; they share no dot, so black is empty. Line 2, row 1:
      // 0xFF, 0x2F and 0xEC share 0x2C, which becomes black.
      {"newsprint_rows_and_black",
       {8, 2,
        {line_of({0, 32, 64, 96, 128, 160, 192, 255}, Bytes(8, 0), {255, 223, 191, 159, 127, 95, 63, 0}),
         line_of(Bytes(8, 0), {0, 16, 32, 48, 64, 80, 96, 112}, Bytes(8, 128))}},
       {.output_width = 8, .output_height = 2, .dither = 0},
       {{'0', "00*128"}, {'4', "FF 00*127"}, {'8', "03 00*127"}, {'<', "E0 00*127"},
        {'1', "2C 00*127"}, {'5', "D3 00*127"}, {'9', "03 00*127"}, {'=', "C0 00*127"},
        {'2', "77 00*127"}, {'6', "88 00*127"}, {':', "00*128"}, {'>', "88 00*127"}, band_end()}},
      // 4-bit samples move up by 4 bits into the tone table: 15 reads light 240, ink 15, level 0.
      {"newsprint_four_bit_samples",
       {4, 1, {line_of({15, 0, 7, 8}, {15, 3, 7, 8}, {15, 15, 7, 8})}},
       {.output_width = 4, .output_height = 1, .dither = 0, .bits = 4},
       {{'0', "20 00*127"}, {'4', "40 00*127"}, {'8', "00*128"}, {'<', "40 00*127"},
        {'1', "20 00*127"}, {'5', "40 00*127"}, {'9', "00*128"}, {'=', "40 00*127"}, band_end()}},
      // Random dither just after load: noise drawn for planes 0, 1, 2 once per source line, and
      // the line printed again continues each pixel's sum.
      {"random_from_load",
       {8, 1, {line_of(Bytes(8, 127), Bytes(8, 60), Bytes(8, 200))}},
       {.output_width = 8, .output_height = 1, .dither = 1},
       {{'0', "08 00*127"}, {'4', "C7 00*127"}, {'8', "30 00*127"}, {'<', "97 00*127"},
        {'1', "00*128"}, {'5', "FB 00*127"}, {'9', "02 00*127"}, {'=', "60 00*127"}, band_end()}},
      // Twice across: each plane starts its walk from the phase the last left, halved.
      {"random_twice_across",
       {4, 1, {line_of({100, 30, 160, 220}, {127, 127, 0, 255}, {64, 192, 10, 250})}},
       {.output_width = 8, .output_height = 1, .dither = 1},
       {{'0', "84 00*127"}, {'4', "28 00*127"}, {'8', "48 00*127"}, {'<', "30 00*127"},
        {'1', "20 00*127"}, {'5', "8C 00*127"}, {'9', "48 00*127"}, {'=', "C1 00*127"}, band_end()}},
      // Three values over five dots (two, two, one) and three lines over two: the walk down
      // prints while the accumulator has not passed the limit, so the third line prints nothing.
      // Row 0, ink 15 15 7 7 0: T0 and T2 at level 7 set dot 2, T1 does not; black takes 0xC0.
      {"newsprint_enlarged_across_reduced_down",
       {3, 3,
        {line_of({0, 128, 255}, {0, 128, 255}, {0, 128, 255}), line_of({255, 0, 128}, {128, 255, 0}, {0, 128, 255}),
         line_of(Bytes(3, 0), Bytes(3, 0), Bytes(3, 0))}},
       {.output_width = 5, .output_height = 2, .dither = 0},
       {{'0', "C0 00*127"}, {'4', "20 00*127"}, {'8', "00*128"}, {'<', "20 00*127"},
        {'1', "00*128"}, {'5', "48 00*127"}, {'9', "E0 00*127"}, {'=', "38 00*127"}, band_end()}},
      // Five dot rows: a whole band closed after its fourth row, and EndJob closes the second.
      {"five_rows_two_bands",
       Picture::uniform(1, 4, 0, 0, 0),
       {.output_width = 1, .output_height = 4, .dither = 0},
       {{'0', "80 00*127"}, {'4', "00*128"}, {'8', "00*128"}, {'<', "00*128"},
        {'1', "80 00*127"}, {'5', "00*128"}, {'9', "00*128"}, {'=', "00*128"},
        {'2', "80 00*127"}, {'6', "00*128"}, {':', "00*128"}, {'>', "00*128"},
        {'3', "80 00*127"}, {'7', "00*128"}, {';', "00*128"}, {'?', "00*128"}, band_end(),
        {'0', "80 00*127"}, {'4', "00*128"}, {'8', "00*128"}, {'<', "00*128"}, band_end()}},
  };
  return cases;
}

struct ModuleAndCase {
  Band4Module module;
  std::size_t index;
};

void PrintTo(const ModuleAndCase& c, std::ostream* out) { *out << c.module.name << " " << stream_cases()[c.index].name; }

class Band4StreamByHand : public testing::TestWithParam<ModuleAndCase> {};

TEST_P(Band4StreamByHand, IsTheStreamWorkedOutByHand) {
  const Band4Module& m = GetParam().module;
  const StreamCase& c = stream_cases()[GetParam().index];
  Band4Host host(m);
  const Bytes sent = host.print(c.picture, c.job);
  EXPECT_EQ(first_difference(sent, stream(m, c.pieces)), "");
}

std::vector<ModuleAndCase> every_module_and_case() {
  std::vector<ModuleAndCase> out;
  for (const Band4Module& m : {kBand4g, kBand4i})
    for (std::size_t i = 0; i < stream_cases().size(); ++i) out.push_back({m, i});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Jobs, Band4StreamByHand, testing::ValuesIn(every_module_and_case()),
                         [](const testing::TestParamInfo<ModuleAndCase>& i) {
                           return std::string(i.param.module.name) + "_" + stream_cases()[i.param.index].name;
                         });

}  // namespace
