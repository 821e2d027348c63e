// drv_dotmatrix call by call, with every byte written out: what a second Describe and SelectPaper
// leave in the block, whole jobs on tiny pictures (the set-up, the bands of eight dot rows, the
// rows of an open band at EndJob, the form feed), the diffusion's own rules where a few pixels
// show them, the sample depths and tone settings, and an Esc at each place a job can be left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/job_calls.h"
#include "tests/support/module_images.h"
#include "tests/support/single_pass_host.h"

namespace {

using namespace driver;
using namespace single_pass_test;
using test_support::first_difference;

const std::string kSetUp = "1B 40 1B 41 08 ";  // ESC @, ESC A 8

// ESC L with n little-endian, the n column bytes given, CR LF.
std::string band(int n, const std::string& columns) {
  char count[16];
  std::snprintf(count, sizeof count, "%02X %02X ", n & 0xFF, n >> 8);
  return "1B 4C " + std::string(count) + columns + " 0D 0A ";
}

std::string repeated(int count, const char* byte) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::string(byte) + " ";
  return s;
}

// A picture whose three planes are equal, given as grey values line by line.
Picture grey(const std::vector<Bytes>& lines) {
  std::vector<std::vector<Bytes>> p;
  for (const Bytes& l : lines) p.push_back({l, l, l});
  return planes(p);
}

struct GoldenJob {
  const char* what;
  Picture picture;
  Job job;
  std::string expected;
};

TEST(DotMatrixGoldenDescribe, ASecondDescribeAfterBSizePutsEntryZeroBackWithTheSamePointers) {
  SinglePassHost host(drv_dotmatrix_image());
  host.block.fill(0xFF);
  host.pc.clear();
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  const DriverBlock b = host.block.view();
  const FarPtr paper_strings = b.paper_sizes().strings(), line_buffer = b.line_buffer();
  host.block.view().paper_sizes().set_selection(1);
  ASSERT_EQ(host.call(DriverFunction::SelectPaper), 1);
  ASSERT_EQ(b.page_width(), 1632);
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(b.paper_sizes().selection(), 0);
  EXPECT_EQ(b.page_width(), 960);
  EXPECT_EQ(b.paper_sizes().strings(), paper_strings);
  EXPECT_EQ(b.line_buffer(), line_buffer);
  // Neither call wrote the positions or device_setting, nor anything to the console or printer.
  const std::uint8_t* raw = host.block.bytes();
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(raw[block_offset::device_setting + i], 0xFF) << i;
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(raw[block_offset::x_position + i], 0xFF) << i;
    EXPECT_EQ(raw[block_offset::y_position + i], 0xFF) << i;
  }
  EXPECT_EQ(host.pc.console(), "");
  EXPECT_TRUE(host.pc.sent().empty());
}

TEST(DotMatrixGoldenDescribe, SelectPaperPutsTheCommonGeometryBackBeforeLookingAtTheEntry) {
  // Resolutions and page height are the same for both entries and are written first; only the
  // width depends on the entry, and a refused entry leaves the width alone.
  struct Case {
    const char* what;
    std::int8_t entry;
    std::int16_t result, page_width;
  };
  const Case cases[] = {
      {"A size", 0, 1, 960},
      {"B size", 1, 1, 1632},
      {"entry 2", 2, 0, 7},
      {"entry -1", -1, 0, 7},
  };
  for (const Case& c : cases) {
    SinglePassHost host(drv_dotmatrix_image());
    DriverBlock b = host.block.view();
    b.set_x_resolution(3);
    b.set_y_resolution(4);
    b.set_page_width(7);
    b.set_page_height(8);
    b.paper_sizes().set_selection(c.entry);
    EXPECT_EQ(host.call(DriverFunction::SelectPaper), c.result) << c.what;
    EXPECT_EQ(b.x_resolution(), 120) << c.what;
    EXPECT_EQ(b.y_resolution(), 72) << c.what;
    EXPECT_EQ(b.page_height(), 720) << c.what;
    EXPECT_EQ(b.page_width(), c.page_width) << c.what;
  }
}

TEST(DotMatrixGoldenStream, JobsOnTinyPictures) {
  const std::vector<GoldenJob> cases = {
      {"2x2: a band of two rows, bit 7 the first; black prints, grey 128 and plane-0 red do not yet",
       planes({{{0, 128}, {0, 128}, {0, 128}}, {{255, 64}, {0, 64}, {0, 64}}}),
       {.output_width = 2, .output_height = 2},
       kSetUp + band(2, "80 00") + "0C"},
      {"the colour selection is kept but not used: the same picture in selection 1",
       planes({{{0, 128}, {0, 128}, {0, 128}}, {{255, 64}, {0, 64}, {0, 64}}}),
       {.output_width = 2, .output_height = 2, .color = 1},
       kSetUp + band(2, "80 00") + "0C"},
      {"grey weights 59/30/11: a plane alone at full light leaves darkness 105, 179, 227",
       planes(std::vector<std::vector<Bytes>>(4, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}})),
       {.output_width = 3, .output_height = 4},
       kSetUp + band(3, "00 60 F0") + "0C"},
      {"full ink in the middle row prints and passes on what it was carried: the third row prints",
       grey({{40}, {0}, {40}}),
       {.output_width = 1, .output_height = 3},
       kSetUp + band(1, "60") + "0C"},
      {"the diffusion runs on past the picture's column and its error comes back below-left",
       grey({{40}, {128}, {80}}),
       {.output_width = 1, .output_height = 3},
       kSetUp + band(1, "20") + "0C"},
      {"a darkness of 2 counts as 4: the carried error tips the second row in both columns",
       grey({{253, 10}, {30, 60}}),
       {.output_width = 2, .output_height = 2},
       kSetUp + band(2, "40 40") + "0C"},
      {"nine lines five wide: one band from PutLine, the ninth row alone in bit 7 at EndJob",
       grey({{0, 50, 100, 150, 200},
             {7, 57, 107, 157, 207},
             {14, 64, 114, 164, 214},
             {21, 71, 121, 171, 221},
             {28, 78, 128, 178, 228},
             {35, 85, 135, 185, 235},
             {42, 92, 142, 192, 242},
             {49, 99, 149, 199, 249},
             {56, 106, 156, 206, 0}}),
       {.output_width = 5, .output_height = 9},
       kSetUp + band(5, "DB 6C 32 04 00") + band(5, "00 80 80 00 80") + "0C"},
      {"sixteen lines: two bands from PutLine, EndJob sends only the form feed",
       grey(std::vector<Bytes>(16, {100, 100, 100})),
       {.output_width = 3, .output_height = 16},
       kSetUp + band(3, "04 77 59") + band(3, "41 3D D6") + "0C"},
      {"2x2 to 3x3: pixel and line 0 twice, 1 once, each written before the step is tested",
       grey({{0, 200}, {100, 50}}),
       {.output_width = 3, .output_height = 3},
       kSetUp + band(3, "C0 C0 20") + "0C"},
      {"3x1 to 7x2: 0 0 0 1 1 2 2 across",
       grey({{0, 90, 180}}),
       {.output_width = 7, .output_height = 2},
       kSetUp + band(7, "C0 C0 C0 00 40 00 00") + "0C"},
      {"one source line down to sixteen rows: its PutLine sends both bands",
       grey({{128}}),
       {.output_width = 2, .output_height = 16},
       kSetUp + band(2, "00 2D") + band(2, "00 B6") + "0C"},
      {"one line down to twelve rows: a band from PutLine, the last four rows at EndJob",
       grey({{0, 128}}),
       {.output_width = 2, .output_height = 12},
       kSetUp + band(2, "FF 01") + band(2, "F0 00") + "0C"},
      {"5-bit samples through the family's table",
       planes({{{0, 3}, {22, 7}, {17, 20}}}),
       {.output_width = 2, .output_height = 1, .bits = 5},
       kSetUp + band(2, "00 80") + "0C"},
      {"4-bit samples as they come, not spread to 8 bits: a 3 in plane 1 is still black",
       planes({{{0}, {3}, {0}}}),
       {.output_width = 1, .output_height = 1, .bits = 4},
       kSetUp + band(1, "80") + "0C"},
      {"brightness 50 lightens the darkness, not the light value",
       planes({{{9}, {129}, {75}}, {{16}, {74}, {222}}}),
       {.output_width = 1, .output_height = 2, .brightness = 50},
       kSetUp + band(1, "40") + "0C"},
      {"contrast 25 and brightness 25 on the darkness",
       grey(std::vector<Bytes>(3, {60, 100, 128, 150, 200})),
       {.output_width = 5, .output_height = 3, .contrast = 25, .brightness = 25},
       kSetUp + band(5, "E0 60 40 20 00") + "0C"},
      {"500 across on A size: n is F4 01 and a white picture sends 500 zero columns",
       Picture::uniform(250, 1, 255, 255, 255),
       {.output_width = 500, .output_height = 1},
       kSetUp + band(500, repeated(500, "00")) + "0C"},
  };
  for (const GoldenJob& k : cases) {
    SinglePassHost host(drv_dotmatrix_image());
    expect_job_sent(run_job(host, k.picture, k.job), hex(k.expected), k.what);
  }
}

TEST(DotMatrixGoldenStream, TheLastColumnsDependOnThePaperTheDiffusionRunsOver) {
  // 960 columns of grey 100, eight lines: on A size the error stops at the paper's edge; on B size
  // it runs on and its share below-left changes the last two columns of the band.
  struct Case {
    const char* what;
    std::int8_t paper;
    std::string tail;
  };
  const Case cases[] = {{"A size", 0, "5B 6B 5C 67 59 0D 0A 0C"}, {"B size", 1, "5B 6B 5C 66 5B 0D 0A 0C"}};
  for (const Case& c : cases) {
    SinglePassHost host(drv_dotmatrix_image());
    host.block.view().paper_sizes().set_selection(c.paper);
    ASSERT_EQ(host.call(DriverFunction::SelectPaper), 1);
    const JobRun r = run_job(host, Picture::uniform(960, 8, 100, 100, 100), {.output_width = 960, .output_height = 8, .paper = c.paper});
    ASSERT_EQ(r.sent.size(), 5u + 4u + 960u + 2u + 1u) << c.what;
    EXPECT_EQ(first_difference(Bytes(r.sent.begin(), r.sent.begin() + 11), hex(kSetUp + "1B 4C C0 03 00 7F")), "")
        << c.what;
    EXPECT_EQ(first_difference(Bytes(r.sent.end() - 8, r.sent.end()), hex(c.tail)), "") << c.what;
  }
}

TEST(DotMatrixGoldenStream, ColumnBytesGoOutWithOneStrobePulseEach) {
  SinglePassHost host(drv_dotmatrix_image());
  const Picture p = grey({{0, 255, 0}});
  ASSERT_EQ(host.begin(p, {.output_width = 3, .output_height = 8}), 1);
  std::vector<platform::PortWrite> writes;
  host.pc.port.trace = &writes;
  ASSERT_EQ(host.put_line(p.lines[0]), 1);  // eight rows: one band
  host.pc.port.trace = nullptr;
  // The command bytes around the burst reach the port through the printer BIOS; the three
  // columns are written to it directly, each with its own pulse.
  const auto burst = strobed(host.pc.port.base(), {0xFF, 0x00, 0xFF}, 0x0D, 0x0C);
  EXPECT_NE(std::search(writes.begin(), writes.end(), burst.begin(), burst.end()), writes.end());
}

TEST(DotMatrixGoldenAbort, AnEscInTheSetUpCostsTheByteItCameBefore) {
  // Only the two ESC bytes end BeginJob when they fail; the 0x08 is the result.
  struct Case {
    const char* what;
    std::size_t esc_after;
    std::int16_t result;
    std::string sent;
  };
  const Case cases[] = {
      {"the first ESC", 0, 0, ""},
      {"the @ of the reset is lost, the rest goes", 1, 1, "1B 1B 41 08"},
      {"the second ESC ends it", 2, 0, "1B 40"},
      {"the A is lost, the 8 goes", 3, 1, "1B 40 1B 08"},
      {"the 8 is the result", 4, 0, "1B 40 1B 41"},
  };
  for (const Case& k : cases) {
    SinglePassHost host(drv_dotmatrix_image());
    Bytes captured;
    EscAfterPrinter printer(host.pc.machine, captured, k.esc_after);
    host.pc.port.attach(&printer);
    if (k.esc_after == 0) host.pc.machine.keyboard.press(platform::kEsc);
    EXPECT_EQ(host.begin(grey({{0}}), {.output_width = 1, .output_height = 1}), k.result) << k.what;
    EXPECT_EQ(first_difference(captured, hex(k.sent)), "") << k.what;
  }
}

TEST(DotMatrixGoldenAbort, ABandLeftByEscIsSentWholeByEndJob) {
  // Eight black lines one column wide: the band goes with the eighth. An Esc before its burst,
  // or before its line feed, ends that PutLine; the band keeps its rows, so EndJob sends it again
  // in full before the form feed.
  struct Case {
    const char* what;
    std::size_t esc_after;
    std::string sent_by_put_line;
  };
  const Case cases[] = {
      {"before the column burst", 5 + 4, "1B 4C 01 00"},
      {"before the line feed", 5 + 6, "1B 4C 01 00 FF 0D"},
  };
  for (const Case& k : cases) {
    SinglePassHost host(drv_dotmatrix_image());
    Bytes captured;
    EscAfterPrinter printer(host.pc.machine, captured, k.esc_after);
    host.pc.port.attach(&printer);
    const Picture p = grey(std::vector<Bytes>(8, {0}));
    ASSERT_EQ(host.begin(p, {.output_width = 1, .output_height = 8}), 1) << k.what;
    for (int i = 0; i < 7; ++i) ASSERT_EQ(host.put_line(p.lines[static_cast<std::size_t>(i)]), 1) << k.what;
    EXPECT_EQ(host.put_line(p.lines[7]), 0) << k.what;
    EXPECT_EQ(first_difference(captured, hex(kSetUp + k.sent_by_put_line)), "") << k.what;
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1) << k.what;
    EXPECT_EQ(first_difference(captured, hex(kSetUp + k.sent_by_put_line + band(1, "FF") + "0C")), "") << k.what;
  }
}

TEST(DotMatrixGoldenAbort, AnEscInTheFirstOfTwoBandsOfOneLineLeavesTheRestUnprinted) {
  // One line printed twelve rows tall: the Esc before the first band's burst ends PutLine after
  // its eighth row, so the last four rows are never made; EndJob sends the eight it holds.
  SinglePassHost host(drv_dotmatrix_image());
  Bytes captured;
  EscAfterPrinter printer(host.pc.machine, captured, 5 + 4);
  host.pc.port.attach(&printer);
  const Picture p = grey({{0, 128}});
  ASSERT_EQ(host.begin(p, {.output_width = 2, .output_height = 12}), 1);
  EXPECT_EQ(host.put_line(p.lines[0]), 0);
  EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
  EXPECT_EQ(first_difference(captured, hex(kSetUp + "1B 4C 02 00 " + band(2, "FF 01") + "0C")), "");
}

TEST(DotMatrixGoldenAbort, AnEscAtTheFormFeedIsEndJobsResult) {
  SinglePassHost host(drv_dotmatrix_image());
  Bytes captured;
  // Set-up, then the open band of one row: the form feed is the next byte.
  EscAfterPrinter printer(host.pc.machine, captured, 5 + 4 + 1 + 2);
  host.pc.port.attach(&printer);
  const Picture p = grey({{0}});
  ASSERT_EQ(host.begin(p, {.output_width = 1, .output_height = 1}), 1);
  ASSERT_EQ(host.put_line(p.lines[0]), 1);
  EXPECT_EQ(host.call(DriverFunction::EndJob), 0);
  EXPECT_EQ(first_difference(captured, hex(kSetUp + band(1, "80"))), "");
}

}  // namespace
