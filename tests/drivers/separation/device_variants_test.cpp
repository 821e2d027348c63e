// What the six separation modules publish and send, module by module: the rules they share run
// over all of them, and each member's own framing is checked byte for byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "driver_core/pipeline/screen_patterns.h"
#include "tests/drivers/separation/separation_rig.h"

namespace separation_test {
namespace {

using driver::DriverFunction;
using test_support::first_difference;

// Runs six separation modules in a test rig and compares their published block, console text and
// sent bytes with a table of expected values. Each TEST_P is instantiated for every table row and
// starts from a fresh Rig: Describe fills the block, BeginJob accepts the job, each NextPass is
// followed by its raster lines, and EndJob closes the page. Expected streams are assembled from
// the row's framing bytes and line length. The plain TESTs at the end pin single modules: uneven
// padding, mirrored bit order and the shorter block.
struct Variant {
  const char* name;
  const driver::ModuleImage& (*image)();
  int x_resolution, y_resolution, page_width, page_height;
  std::uint8_t color_kind, color_count;
  std::optional<std::array<std::uint8_t, 3>> paper;  // kind, selection, count; none in the 67-byte form
  // The stream of a job as this printer takes it.
  Bytes page_start, pass_switch, line_header, page_end;
  // A fixed-length line is padded to this many bytes whatever the picture's width. It need not
  // equal page_width / 8: 3320 dots give 415, but the 1600-dot printer takes 216 bytes, not 200.
  int device_line_bytes;  // 0: counted lines
  // Also sets the number of passes expected, 2 for four and 1 for three. It must be a selection
  // the module offers, since BeginJob returns 0 for others.
  int top_color;          // selection of the largest colour mode
};

// GoogleTest finds this overload by argument type and shows the name in failures instead of the
// raw bytes of the struct.
void PrintTo(const Variant& v, std::ostream* out) { *out << v.name; }

// In the last row the line header carries its length high byte first, 0x00 0xD8 for 216, while the
// counted lines of the first row put the low byte first.
const Variant kVariants[] = {
    {"drv_sep300_4paper", drv_sep300_4paper_image, 300, 300, 3184, 4471, 0x1D, 3, {{0x3D, 1, 4}},
     {0x11}, {0x1B, 0x25, 0x45}, {0x1B, 0x4B}, {0x1B, 0x35}, 0, 2},
    {"drv_sep300_3320", drv_sep300_3320_image, 300, 300, 3320, 4980, 0x1D, 3, {{0, 0, 1}},
     {}, {0x00, 0x0B}, {0x00, 0x1D}, {0x00, 0x0C}, 415, 2},
    {"drv_sep300_2592", drv_sep300_2592_image, 300, 300, 2592, 2850, 0x1D, 3, {{0, 0, 1}},
     {}, {0x0B}, {0x1D}, {0x0C}, 324, 2},
    {"drv_sep200_2048", drv_sep200_2048_image, 203, 200, 2048, 3300, 0x1D, 3, {{0, 0, 1}},
     {}, {0x0B}, {0x1D}, {0x0C}, 256, 2},
    {"drv_sep203_1728", drv_sep203_1728_image, 203, 203, 1728, 2235, 0x1D, 3, {{0, 0, 1}},
     {}, {0x0B}, {0x1D}, {0x0C}, 216, 2},
    {"drv_sep200_1600", drv_sep200_1600_image, 203, 200, 1600, 2000, 0x0D, 2, std::nullopt,
     {0x02}, {0x0C}, {0x1B, 0x4B, 0x00, 0xD8}, {0x04}, 216, 1},
};

class EverySeparationModule : public ::testing::TestWithParam<Variant> {};

TEST_P(EverySeparationModule, DescribePublishesItsPrinter) {
  const Variant& v = GetParam();
  Rig r{v.image()};
  // The fill makes fields that Describe leaves alone recognisable: an untouched 16-bit field reads
  // back as 0xEEEE.
  r.block.fill(0xEE);
  const Bytes before(r.block.bytes(), r.block.bytes() + 74);
  ASSERT_EQ(r.call(DriverFunction::Describe), 1);
  const driver::DriverBlock b = r.b();
  EXPECT_EQ(r.pc.console(), "initialize printer\n\r");
  EXPECT_EQ(b.x_resolution(), v.x_resolution);
  EXPECT_EQ(b.y_resolution(), v.y_resolution);
  EXPECT_EQ(b.page_width(), v.page_width);
  EXPECT_EQ(b.page_height(), v.page_height);
  EXPECT_EQ(b.pass_count(), static_cast<std::int16_t>(0xEEEE)) << "not published by Describe";
  EXPECT_EQ(b.x_position(), static_cast<std::int16_t>(0xEEEE));
  EXPECT_EQ(b.line_buffer().segment, r.module.segment());

  EXPECT_EQ(b.dither_options().kind(), 1);
  EXPECT_EQ(b.dither_options().selection(), 0);
  EXPECT_EQ(list_texts(r, b.dither_options()), (std::vector<std::string>{"Newsprint dither.", "Diffusion dither."}));
  EXPECT_EQ(b.color_options().kind(), v.color_kind);
  EXPECT_EQ(b.color_options().selection(), 1);
  const std::vector<std::string> colors{"Black output.", "3 color output.", "4 color output."};
  // Cutting the list at color_count means a module with two choices must publish exactly the first
  // two texts, and no third.
  EXPECT_EQ(list_texts(r, b.color_options()), std::vector<std::string>(colors.begin(), colors.begin() + v.color_count));
  EXPECT_EQ(b.status_messages().kind(), 2);
  EXPECT_EQ(list_texts(r, b.status_messages()),
            (std::vector<std::string>{"Yellow pass.", "Magenta pass.", "Cyan pass.", "Black pass."}));
  const std::array<std::uint8_t, 4> black{4, 50, 0, 100}, range{1, 0, 0, 99};
  EXPECT_EQ(Bytes(b.bytes() + driver::block_offset::black_level, b.bytes() + driver::block_offset::black_level + 4),
            Bytes(black.begin(), black.end()));
  EXPECT_EQ(Bytes(b.bytes() + driver::block_offset::contrast, b.bytes() + driver::block_offset::contrast + 4),
            Bytes(range.begin(), range.end()));
  EXPECT_EQ(Bytes(b.bytes() + driver::block_offset::brightness, b.bytes() + driver::block_offset::brightness + 4),
            Bytes(range.begin(), range.end()));
  EXPECT_EQ(Bytes(b.bytes() + driver::block_offset::device_setting, b.bytes() + driver::block_offset::device_setting + 4),
            Bytes(4, 0xEE));
  if (v.paper) {
    EXPECT_EQ(b.paper_sizes().kind(), (*v.paper)[0]);
    EXPECT_EQ(b.paper_sizes().selection(), (*v.paper)[1]);
    EXPECT_EQ(b.paper_sizes().count(), (*v.paper)[2]);
    EXPECT_EQ(list_texts(r, b.paper_sizes())[0], "A size  8.5x11 inches.");
  } else {
    // In the 67-byte form the block ends at byte 66, so bytes 67-73 belong to the caller and must
    // still hold the fill.
    EXPECT_EQ(Bytes(r.block.bytes() + 67, r.block.bytes() + 74), Bytes(before.begin() + 67, before.end()));
  }
}

TEST_P(EverySeparationModule, AJobInTheLargestColourModeIsFramedForThePrinter) {
  const Variant& v = GetParam();
  Rig r{v.image()};
  r.describe_for(8, 1, 8, 1, v.top_color, /*dither*/ 1);
  // Describe publishes a black level of 50, which would scale the black pass down. At 100 it
  // prints full ink like the other passes, so one expected line serves them all.
  r.b().black_level().set_value(100);
  ASSERT_EQ(r.call(DriverFunction::BeginJob), 1);
  const int passes = v.top_color == 2 ? 4 : 3;
  EXPECT_EQ(r.b().pass_count(), passes);
  EXPECT_TRUE(r.sent().empty());
  // Full ink in every plane: every pass prints dots 0-7.
  for (int pass = 0; pass < passes; ++pass) {
    ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
    ASSERT_EQ(r.put_line(uniform_line(8, 0, 0, 0)), 1);
  }
  ASSERT_EQ(r.call(DriverFunction::EndJob), 1);

  Bytes line = v.line_header;
  if (v.device_line_bytes == 0) {
    // One picture byte in a 398-byte page leaves (398 - 1) / 2 = 198 bytes of padding on the left.
    // The count is 198 + 1 = 199, low byte first, and nothing is padded on the right.
    line = line + Bytes{199, 0} + zeros(198) + Bytes{0xFF, 0x0A};
  } else {
    // One byte of the line is picture, the rest is split around it. For 324 bytes, free is 323,
    // giving 162 on the left and 161 on the right; for 415 both sides get 207.
    const std::size_t free = static_cast<std::size_t>(v.device_line_bytes) - 1;
    line = line + zeros((free + 1) / 2) + Bytes{0xFF} + zeros(free / 2);
  }
  Bytes expected = v.page_start + line;
  // The switch bytes stand between passes only, so the loop starts at 1; the first pass is
  // introduced by page_start, which is empty for some modules.
  for (int pass = 1; pass < passes; ++pass) expected = expected + v.pass_switch + line;
  EXPECT_EQ(first_difference(r.sent(), expected + v.page_end), "");
}

TEST_P(EverySeparationModule, AnUnknownFunctionCodeIsAnErrorAndReservedFourIsRefused) {
  const Variant& v = GetParam();
  Rig r{v.image()};
  r.call(DriverFunction::Describe);
  r.pc.clear();
  // 0x8000 and 0xFFFF are negative when read as signed 16-bit numbers, so a signed upper-bound
  // check alone would let them through.
  for (std::uint16_t code : {7, 0x8000, 0xFFFF}) {
    r.b().set_function_code(code);
    EXPECT_EQ(r.module.call(r.block.address()), 0) << code;
  }
  const std::string message = "\nerror in function number to printer\n";
  EXPECT_EQ(message.size(), 37u);
  EXPECT_EQ(r.pc.console(), message + message + message);
  EXPECT_EQ(r.call(DriverFunction::Reserved4), 0);
}

TEST_P(EverySeparationModule, TheSingleSizeModulesRefuseEveryPaperChoice) {
  const Variant& v = GetParam();
  if (v.paper && (*v.paper)[2] > 1) GTEST_SKIP() << "offers a paper choice";
  Rig r{v.image()};
  r.call(DriverFunction::Describe);
  r.pc.clear();
  // Selection 0 is what the single-size modules publish themselves, yet even that is refused: the
  // call offers no choice at all.
  for (std::int8_t selection : {0, 1}) {
    r.b().paper_sizes().set_selection(selection);
    // Taken after the selection is written, so the comparison shows only what SelectPaper changes,
    // from byte 2 on.
    const Bytes before(r.block.bytes() + 2, r.block.bytes() + 74);
    EXPECT_EQ(r.call(DriverFunction::SelectPaper), 0);
    EXPECT_EQ(Bytes(r.block.bytes() + 2, r.block.bytes() + 74), before);
  }
  EXPECT_EQ(r.pc.console(), "\nOnly one paper size available\n\nOnly one paper size available\n");
}

INSTANTIATE_TEST_SUITE_P(Separation, EverySeparationModule, ::testing::ValuesIn(kVariants),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FixedLengthLines, PaddingPutsTheOddByteOnTheLeft) {
  struct Case {
    int source_width, output_width;
    std::size_t left, image, right;
  };
  // The line holds 324 bytes. 808 dots fill 101, leaving 223: 112 go left and 111 right. 2594 dots
  // would need 325, so the last byte is cut.
  const Case cases[] = {
      {800, 800, 112, 100, 112},
      {808, 808, 112, 101, 111},
      {1296, 2592, 0, 324, 0},
      {1297, 2594, 0, 324, 0},  // a walk one byte wider than the line: the dots past it are dropped
  };
  for (const Case& c : cases) {
    Rig r{drv_sep300_2592_image()};
    r.describe_for(c.source_width, 1, c.output_width, 1, /*color*/ 0, /*dither*/ 1);
    // Black output has a single pass, so the whole stream is one line header, one line and the
    // page end.
    ASSERT_TRUE(r.run_job({uniform_line(c.source_width, 0, 0, 0)}));
    EXPECT_EQ(first_difference(r.sent(), Bytes{0x1D} + zeros(c.left) + Bytes(c.image, 0xFF) + zeros(c.right) +
                                             Bytes{0x0C}),
              "")
        << c.source_width << " -> " << c.output_width;
  }
}

TEST(LeastSignificantBitFirst, TheScreenIsMirroredOnceAtTheFirstDescribe) {
  Rig r{drv_sep200_2048_image()};
  r.call(DriverFunction::Describe);  // a second Describe must not mirror the screen back
  r.describe_for(24, 1, 24, 1, /*color*/ 1, /*dither*/ 0);
  ASSERT_EQ(r.call(DriverFunction::BeginJob), 1);
  ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
  ASSERT_EQ(r.put_line(uniform_line(24, 255, 255, 128)), 1);  // yellow at ink 127: level 18
  const Bytes sent = r.sent();
  ASSERT_EQ(sent.size(), 1 + 256u);
  // The three picture bytes follow the header byte and (256 - 3 + 1) / 2 = 127 bytes of padding.
  // Read from bit 0 up, 8E E3 38 gives 01110001 11000111 00011100, an even run of three dots on
  // and three off; an unmirrored screen would send 71 C7 1C.
  EXPECT_EQ(first_difference(Bytes(sent.begin() + 1 + 127, sent.begin() + 1 + 130), Bytes{0x8E, 0xE3, 0x38}), "");
}

TEST(EarlierBlockForm, BytesPastTheFirstSixtySevenAreNeverTouched) {
  Rig r{drv_sep200_1600_image()};
  r.block.fill(0x5C);
  r.describe_for(8, 1, 8, 1, 1, 1);
  const Bytes tail(r.block.bytes() + 67, r.block.bytes() + 74);
  EXPECT_EQ(tail, Bytes(7, 0x5C));
  // The refusal must leave the module usable: the same block is accepted below once the selection
  // is back at 1.
  r.b().color_options().set_selection(2);  // not offered in this module
  EXPECT_EQ(r.call(DriverFunction::BeginJob), 0);
  r.b().color_options().set_selection(1);
  ASSERT_TRUE(r.run_job({uniform_line(8, 0, 0, 0)}));
  // The return value is left unchecked here, because this test is only about whether the call
  // writes past byte 66.
  r.call(DriverFunction::SelectPaper);
  EXPECT_EQ(Bytes(r.block.bytes() + 67, r.block.bytes() + 74), tail);
}

}  // namespace
}  // namespace separation_test
