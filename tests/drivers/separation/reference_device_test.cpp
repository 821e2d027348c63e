// The frame as the four-paper reference device runs it: the command stream of a job, the ink of
// each pass, the screen phases, the walk down the page, the line geometry and the refusals.
#include <gtest/gtest.h>

#include <array>

#include "driver_core/pipeline/screen_patterns.h"
#include "platform/io_bus.h"
#include "tests/drivers/separation/separation_rig.h"

namespace separation_test {
namespace {

using driver::DriverFunction;
using test_support::first_difference;

constexpr std::size_t kPageBBytes = 3184 / 8;

// One counted raster line: ESC K, the count low byte first, the left padding, the image bytes, LF.
Bytes counted_line(std::size_t left_pad, const Bytes& image) {
  const std::size_t count = left_pad + image.size();
  return Bytes{0x1B, 0x4B, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)} + zeros(left_pad) +
         image + Bytes{0x0A};
}
// Left padding of a picture of `image_bytes` on B paper, the default.
std::size_t pad_b(std::size_t image_bytes) { return (kPageBBytes - image_bytes) / 2; }

const Bytes kPassSwitch{0x1B, 0x25, 0x45};
const Bytes kPageEnd{0x1B, 0x35};

// The three pattern bytes of level 18 in screen row `row`, starting at byte position `column`.
Bytes level18(int row, int column) {
  Bytes out;
  for (int k = 0; k < 3; ++k) out.push_back(driver::ScreenPatterns[18 * 18 + 3 * row + (column + k) % 3]);
  return out;
}

struct ReferenceDevice : ::testing::Test {
  Rig rig{drv_sep300_4paper_image()};
};

TEST_F(ReferenceDevice, AFourColourJobPrintsYellowMagentaCyanAndBlackInTurn) {
  // Cyan ink (plane 0 dark) at pixels 0, 1; magenta (plane 1) at 2, 3; yellow (plane 2) at 4, 5;
  // all three at 6; pixel 7 white.
  const Bytes line{0, 0, 255, 255, 255, 255, 0, 255,   //
                   255, 255, 0, 0, 255, 255, 0, 255,   //
                   255, 255, 255, 255, 0, 0, 0, 255};
  rig.describe_for(8, 1, 8, 1, /*color*/ 2, /*dither*/ 1);
  rig.b().black_level().set_value(100);
  ASSERT_EQ(rig.call(DriverFunction::BeginJob), 1);
  EXPECT_EQ(rig.b().pass_count(), 4);
  EXPECT_TRUE(rig.sent().empty());
  for (int pass = 0; pass < 4; ++pass) {
    ASSERT_EQ(rig.call(DriverFunction::NextPass), 1);
    ASSERT_EQ(rig.put_line(line), 1);
  }
  ASSERT_EQ(rig.call(DriverFunction::EndJob), 1);
  const std::size_t pad = pad_b(1);
  const Bytes expected = Bytes{0x11} + counted_line(pad, {0x0E}) + kPassSwitch + counted_line(pad, {0x32}) +
                         kPassSwitch + counted_line(pad, {0xC2}) + kPassSwitch + counted_line(pad, {0x02}) + kPageEnd;
  EXPECT_EQ(first_difference(rig.sent(), expected), "");
}

TEST_F(ReferenceDevice, EachPassStartsTheScreenAtItsOwnPhase) {
  struct Case {
    int color;
    std::vector<std::pair<int, int>> starts;  // row, byte position of each pass
  };
  const Case cases[] = {{1, {{2, 1}, {1, 2}, {2, 2}}}, {2, {{2, 1}, {1, 2}, {2, 2}, {1, 2}}}, {0, {{2, 1}}}};
  for (const Case& c : cases) {
    Rig r{drv_sep300_4paper_image()};
    // Light 128 everywhere: ink 127, screen level 18 in every pass.
    r.describe_for(24, 2, 24, 2, c.color, /*dither*/ 0);
    r.b().black_level().set_value(100);
    ASSERT_TRUE(r.run_job({uniform_line(24, 128, 128, 128), uniform_line(24, 128, 128, 128)}));
    Bytes expected;
    for (std::size_t pass = 0; pass < c.starts.size(); ++pass) {
      const auto [row, column] = c.starts[pass];
      expected = expected + (pass == 0 ? Bytes{0x11} : kPassSwitch);
      // 24 dots are three whole bytes: the next line starts at the same byte position, one row on.
      expected = expected + counted_line(pad_b(3), level18(row, column)) +
                 counted_line(pad_b(3), level18((row + 1) % 6, column));
    }
    EXPECT_EQ(first_difference(r.sent(), expected + kPageEnd), "") << "colour selection " << c.color;
  }
}

TEST_F(ReferenceDevice, TheBlackPassPrintsTheCommonInkScaledByTheBlackLevel) {
  // Pixels 0-23 have every ink at full; pixels 24-47 full cyan and magenta but no yellow, so
  // their largest light value is 255 and they get no black.
  Bytes line = uniform_line(48, 0, 0, 0);
  std::fill(line.begin() + 2 * 48 + 24, line.end(), 255);
  struct Case {
    int black_level;
    Bytes image;
  };
  const Case cases[] = {
      {100, Bytes{0xFF, 0xFF, 0xFF} + zeros(3)},  // screen offset 216: level 36, every dot
      {50, level18(1, 2) + zeros(3)},             // 216 x 50 / 100 = 108: level 18
      {0, zeros(6)},                              // the lines are still sent
  };
  for (const Case& c : cases) {
    Rig r{drv_sep300_4paper_image()};
    r.describe_for(48, 1, 48, 1, /*color*/ 2, /*dither*/ 0);
    r.b().black_level().set_value(static_cast<std::int8_t>(c.black_level));
    ASSERT_TRUE(r.run_job({line}));
    const Bytes all = r.sent();
    const Bytes tail = kPassSwitch + counted_line(pad_b(6), c.image) + kPageEnd;
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(first_difference(Bytes(all.end() - static_cast<long>(tail.size()), all.end()), tail), "")
        << "black level " << c.black_level;
  }
}

TEST_F(ReferenceDevice, TheGreyPassTruncatesEachTerm) {
  // (1, 1, 1) is grey 0 when each term is truncated (59/100 + 30/100 + 11/100), so full ink and
  // a dot everywhere; white comes out as 254, ink 1, which counts as 4 and prints nothing at first.
  rig.describe_for(16, 3, 16, 3, /*color*/ 0, /*dither*/ 1);
  ASSERT_EQ(rig.call(DriverFunction::BeginJob), 1);
  EXPECT_EQ(rig.b().pass_count(), 1);
  ASSERT_EQ(rig.call(DriverFunction::NextPass), 1);
  EXPECT_EQ(rig.sent(), Bytes{0x11});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.put_line(uniform_line(16, 1, 1, 1)), 1);
  ASSERT_EQ(rig.call(DriverFunction::EndJob), 1);
  EXPECT_EQ(first_difference(rig.sent(), Bytes{0x11} + repeat(counted_line(pad_b(2), {0xFF, 0xFF}), 3) + kPageEnd), "");
}

TEST_F(ReferenceDevice, LineGeometryCentresThePictureOnThePaper) {
  struct Case {
    int paper, source_width, output_width;
    std::size_t image_bytes, left_pad;
  };
  const Case cases[] = {
      {0, 1001, 1001, 126, 89},  // 304 page bytes: 220 bytes on the wire
      {0, 1000, 1000, 125, 89},
      {0, 1004, 1004, 126, 89},
      {1, 8, 8, 1, 198},
      {0, 1300, 2600, 325, 0},  // wider than the paper: no padding
  };
  for (const Case& c : cases) {
    Rig r{drv_sep300_4paper_image()};
    r.describe_for(c.source_width, 1, c.output_width, 1, /*color*/ 0, /*dither*/ 1);
    r.b().paper_sizes().set_selection(static_cast<std::int8_t>(c.paper));
    ASSERT_EQ(r.call(DriverFunction::SelectPaper), 1);
    ASSERT_TRUE(r.run_job({uniform_line(c.source_width, 255, 255, 255)}));
    EXPECT_EQ(first_difference(r.sent(), Bytes{0x11} + counted_line(c.left_pad, zeros(c.image_bytes)) + kPageEnd), "")
        << c.source_width << " -> " << c.output_width;
  }
  Rig r{drv_sep300_4paper_image()};
  r.describe_for(1001, 1, 1001, 1, 0, 1);
  r.b().paper_sizes().set_selection(0);
  r.call(DriverFunction::SelectPaper);
  r.run_job({uniform_line(1001, 0, 0, 0)});
  EXPECT_EQ(r.sent().size(), 1 + 220 + 2u);
}

TEST_F(ReferenceDevice, TheWalkDownDecidesHowManyLinesEachSourceLinePrints) {
  struct Case {
    int source_height, output_height;
    std::vector<std::size_t> lines;
  };
  const Case cases[] = {{2, 3, {2, 1}}, {3, 2, {1, 1, 0}}, {2, 2, {1, 1}}, {1, 4, {4}}};
  const std::size_t line_bytes = counted_line(pad_b(1), {0}).size();
  for (const Case& c : cases) {
    Rig r{drv_sep300_4paper_image()};
    r.describe_for(8, c.source_height, 8, c.output_height, /*color*/ 0, /*dither*/ 1);
    ASSERT_EQ(r.call(DriverFunction::BeginJob), 1);
    ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
    r.pc.clear();
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(r.put_line(uniform_line(8, 255, 255, 255)), 1);
      EXPECT_EQ(r.sent().size(), c.lines[i] * line_bytes) << c.source_height << " -> " << c.output_height << " line " << i;
      r.pc.clear();
    }
  }
}

TEST_F(ReferenceDevice, EscWhileThePrinterIsBusyAbandonsTheLineAndEndJobStillEndsThePage) {
  rig.describe_for(8, 1, 8, 1, 0, 1);
  ASSERT_EQ(rig.call(DriverFunction::BeginJob), 1);
  ASSERT_EQ(rig.call(DriverFunction::NextPass), 1);
  rig.pc.printer.script(platform::PrinterCondition::ready(), 3);  // the header takes the first three reads
  rig.pc.printer.busy_for(0x10000);
  rig.pc.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ(rig.put_line(uniform_line(8, 0, 0, 0)), 0);
  EXPECT_EQ(rig.call(DriverFunction::EndJob), 1);
  EXPECT_EQ(first_difference(rig.sent(), Bytes{0x11, 0x1B, 0x4B, 0xC7} + kPageEnd), "");
}

TEST_F(ReferenceDevice, SelectPaperLoadsAnEntryOrRefusesWithAMessage) {
  rig.call(DriverFunction::Describe);
  EXPECT_EQ(rig.b().page_width(), 3184);
  EXPECT_EQ(rig.b().page_height(), 4471);
  rig.b().paper_sizes().set_selection(2);
  EXPECT_EQ(rig.call(DriverFunction::SelectPaper), 1);
  EXPECT_EQ(rig.b().x_resolution(), 300);
  EXPECT_EQ(rig.b().y_resolution(), 300);
  EXPECT_EQ(rig.b().page_width(), 3392);
  EXPECT_EQ(rig.b().page_height(), 4333);
  rig.pc.clear();
  for (std::int8_t bad : {4, -1}) {
    rig.b().paper_sizes().set_selection(bad);
    const Bytes before(rig.block.bytes() + 2, rig.block.bytes() + 74);
    EXPECT_EQ(rig.call(DriverFunction::SelectPaper), 0);
    EXPECT_EQ(Bytes(rig.block.bytes() + 2, rig.block.bytes() + 74), before);
  }
  EXPECT_EQ(rig.pc.console(), "\nThat size not available\n\nThat size not available\n");
  // A second Describe puts the defaults back.
  rig.b().color_options().set_selection(2);
  rig.call(DriverFunction::Describe);
  EXPECT_EQ(rig.b().page_width(), 3184);
  EXPECT_EQ(rig.b().paper_sizes().selection(), 1);
  EXPECT_EQ(rig.b().color_options().selection(), 1);
}

// Records every write to the I/O ports 0-2, where a missing port base would send the bytes.
struct LowPorts : platform::IoDevice {
  std::uint8_t in(std::uint16_t) override { return 0x80; }
  void out(std::uint16_t, std::uint8_t) override { ++writes; }
  int writes = 0;
};

TEST_F(ReferenceDevice, NoParallelPortMeansNoJob) {
  LowPorts low;
  rig.pc.machine.io.claim(0, 3, low);
  platform::bios_data_area::set_lpt_base(rig.pc.machine.memory, 0, 0);
  rig.describe_for(8, 1, 8, 1, 1, 1);
  EXPECT_EQ(rig.call(DriverFunction::BeginJob), 0);
  EXPECT_EQ(rig.call(DriverFunction::NextPass), 0);
  EXPECT_EQ(rig.put_line(uniform_line(8, 0, 0, 0)), 0);
  EXPECT_EQ(rig.call(DriverFunction::EndJob), 0);
  EXPECT_EQ(low.writes, 0);
}

TEST_F(ReferenceDevice, BeginJobRefusesWhatTheJobCouldNotCarry) {
  struct Case {
    const char* what;
    int source_width, source_height, output_width, output_height, color, dither, bits;
  };
  const Case cases[] = {
      {"colour selection past the list", 8, 1, 8, 1, 3, 1, 8},
      {"negative colour selection", 8, 1, 8, 1, -1, 1, 8},
      {"dither selection past the list", 8, 1, 8, 1, 1, 2, 8},
      {"no bits per sample", 8, 1, 8, 1, 1, 1, 0},
      {"nine bits per sample", 8, 1, 8, 1, 1, 1, 9},
      {"wider than the line buffer", 1366, 1, 1366, 1, 1, 1, 8},
      {"reduced past half across", 1000, 1, 499, 1, 1, 1, 8},
      {"reduced past half down", 8, 10, 8, 4, 1, 1, 8},
      {"no source lines", 8, 0, 8, 1, 1, 1, 8},
      {"wider than the error rows", 1300, 1, 3398, 1, 1, 1, 8},
  };
  for (const Case& c : cases) {
    Rig r{drv_sep300_4paper_image()};
    r.describe_for(c.source_width, c.source_height, c.output_width, c.output_height, c.color, c.dither, c.bits);
    const std::int16_t passes_before = r.b().pass_count();
    EXPECT_EQ(r.call(DriverFunction::BeginJob), 0) << c.what;
    EXPECT_EQ(r.b().pass_count(), passes_before) << c.what;
    EXPECT_EQ(r.call(DriverFunction::NextPass), 0) << c.what;
  }
  Rig widest{drv_sep300_4paper_image()};  // as wide as the rows take: 3397 dots
  widest.describe_for(1300, 1, 3396, 1, 1, 1);
  EXPECT_EQ(widest.call(DriverFunction::BeginJob), 1);
}

TEST_F(ReferenceDevice, CallsOutOfOrderAreRefused) {
  rig.describe_for(8, 1, 8, 1, /*color*/ 1, 1);
  EXPECT_EQ(rig.put_line(uniform_line(8, 0, 0, 0)), 0) << "before BeginJob";
  ASSERT_EQ(rig.call(DriverFunction::BeginJob), 1);
  EXPECT_EQ(rig.put_line(uniform_line(8, 0, 0, 0)), 0) << "before the first NextPass";
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(rig.call(DriverFunction::NextPass), 1);
  EXPECT_EQ(rig.call(DriverFunction::NextPass), 0) << "a fourth pass of three";
  EXPECT_EQ(rig.call(DriverFunction::EndJob), 1);
  EXPECT_EQ(rig.put_line(uniform_line(8, 0, 0, 0)), 0) << "after EndJob";
  EXPECT_EQ(rig.call(DriverFunction::Reserved4), 0);
  EXPECT_TRUE(rig.pc.console().empty());

  // A black level the pass cannot divide by.
  Rig black{drv_sep300_4paper_image()};
  black.describe_for(8, 1, 8, 1, /*color*/ 2, 1);
  black.b().black_level().set_range(0, 0);
  ASSERT_EQ(black.call(DriverFunction::BeginJob), 1);
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_EQ(black.call(DriverFunction::NextPass), 1);
    EXPECT_EQ(black.put_line(uniform_line(8, 0, 0, 0)), 1);
  }
  ASSERT_EQ(black.call(DriverFunction::NextPass), 1);
  EXPECT_EQ(black.put_line(uniform_line(8, 0, 0, 0)), 0);
}

}  // namespace
}  // namespace separation_test
