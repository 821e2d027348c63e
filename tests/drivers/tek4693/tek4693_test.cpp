// drv_tek4693: the three-byte numbers, the image header with its checksum, the blank lines that
// centre the picture, the interleaved packets, and the transfer stopping with the printer's status.
#include <gtest/gtest.h>

#include "drivers/direct_port/tek4693/image_header.h"
#include "tests/support/module_images.h"
#include "tests/support/single_pass_host.h"

namespace {

using namespace driver;
using namespace single_pass_test;
using test_support::first_difference;

// The first byte is 0xC0 plus the top four bits of the value; the next two are 0x80 plus six bits
// each, high group first. 654 is 10 x 64 + 14, so it gives C0, 80+0A = 8A and 80+0E = 8E. 0xFFFF
// fills every group, and 32 sets the top bit of the last one.
TEST(EncodeWord3, FourThenSixThenSixBits) {
  const struct {
    std::uint16_t value;
    const char* bytes;
  } cases[] = {{640, "C0 8A 80"}, {0, "C0 80 80"}, {654, "C0 8A 8E"}, {0xFFFF, "CF BF BF"}, {32, "C0 80 A0"}};
  for (const auto& c : cases) {
    Bytes out(3);
    tek4693::encode_word3(out.data(), c.value);
    EXPECT_EQ(first_difference(out, hex(c.bytes)), "") << c.value;
  }
}

// The looping tests build a new host for each case, so no job state carries over from one to the
// next.
struct TekHost : SinglePassHost {
  TekHost() : SinglePassHost(drv_tek4693_image()) {}
};

// Skips the start code at index 0 and takes the 27 header bytes; the packets begin at index 28.
// The capture must hold at least 28 bytes.
Bytes header_of(const Bytes& sent) { return Bytes(sent.begin() + 1, sent.begin() + 28); }

// The page is counted in source lines: 480 x 1154 / 847 is 653.98, sent as 654. The 174 lines left
// over split into 87 white ones above the picture and 87 below.
TEST(Tek4693, TheWorkedExampleCentresSixHundredFiftyFourLines) {
  // 640 x 480 printed at 1130 x 847 on paper entry 0 (1154 lines tall).
  TekHost host;
  const Bytes sent = host.print(Picture::mixed(640, 480), {.output_width = 1130, .output_height = 847, .color = 2});
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), 0x05);
  const Bytes expected_header = hex("14 D9 C0 8A 80 C0 8A 8E C2 C0 81 C1 80 A0 CD C1 C0 C4 C1 C1 C0 C3 C9 95 82 EA 02");
  EXPECT_EQ(first_difference(header_of(sent), expected_header), "");
  unsigned sum = 0;
  // The checksum covers the first 25 header bytes. They add up to 4202, whose low seven bits are
  // 0x6A; with bit 7 set that is 0xEA. The closing 0x02 is not part of the sum.
  for (int i = 0; i < 25; ++i) sum += expected_header[i];
  EXPECT_EQ(expected_header[25], (sum & 0x7F) | 0x80);
  // Three samples a pixel and the 0x02 that ends each packet.
  const std::size_t packet = 3 * 640 + 1;
  ASSERT_EQ(sent.size(), 1 + 27 + 654 * packet + 1);
  EXPECT_EQ(sent.back(), 0x01);
  auto line = [&](int i) { return Bytes(sent.begin() + 28 + static_cast<long>(i * packet), sent.begin() + 28 + static_cast<long>((i + 1) * packet)); };
  Bytes white(packet, 0xFF);
  white.back() = 0x02;
  EXPECT_EQ(line(0), white);
  EXPECT_EQ(line(86), white);
  EXPECT_NE(line(87), white);
  EXPECT_NE(line(87 + 479), white);
  EXPECT_EQ(line(87 + 480), white);
  EXPECT_EQ(line(653), white);
}

TEST(Tek4693, EachPacketInterleavesThePlanesAndTheModeByteFollowsTheColour) {
  const struct {
    std::int8_t color;
    std::uint8_t mode;
  } cases[] = {{0, 0xD3}, {1, 0xC3}, {2, 0xC4}};
  for (const auto& c : cases) {
    TekHost host;
    // One source line, plane after plane: 10 20, then 30 40, then 50 60. The packet takes one
    // sample from each plane per pixel.
    Picture p{2, 1, {hex("10 20  30 40  50 60")}};
    const Bytes sent = host.print(p, {.output_width = 2, .output_height = 1, .color = c.color});
    const Bytes header = header_of(sent);
    // Index 17 of the header is the only place where this test expects the colour selection to
    // show.
    EXPECT_EQ(header[17], c.mode);
    // 2 x 1 at 2 x 1 on a 1154-line page: 1154 lines per page, 577 white above and 576 below.
    const std::size_t at = 28 + 577 * 7;
    EXPECT_EQ(first_difference(Bytes(sent.begin() + static_cast<long>(at), sent.begin() + static_cast<long>(at + 7)), hex("10 30 50 20 40 60 02")), "")
        << "every mode sends three samples a pixel";
  }
}

TEST(Tek4693, OnePixelWidePacketsAreFourBytesAndDepthFiveSpreadsEvenly) {
  TekHost host;
  host.block.view().paper_sizes().set_selection(3);  // 983 x 1328
  ASSERT_EQ(host.call(DriverFunction::SelectPaper), 1);
  EXPECT_EQ(host.block.view().page_height(), 1328);
  Picture p{1, 1, {hex("1F 0D 00")}};
  const Bytes sent = host.print(p, {.output_width = 1, .output_height = 1, .color = 1, .bits = 5, .paper = 3});
  ASSERT_EQ(sent.size(), 1 + 27 + 1328 * 4 + 1);
  const std::size_t at = 28 + 664 * 4;
  EXPECT_EQ(first_difference(Bytes(sent.begin() + static_cast<long>(at), sent.begin() + static_cast<long>(at + 4)), hex("FF 6A 00 02")), "");
}

TEST(Tek4693, APrinterReportingTroubleStopsTheTransferAtOnce) {
  using platform::PrinterCondition;
  const struct {
    const char* what;
    PrinterCondition condition;
  } cases[] = {{"out of paper", PrinterCondition::out_of_paper()}, {"off line", PrinterCondition::off_line()}, {"error", PrinterCondition::io_error()}};
  for (const auto& c : cases) {
    TekHost host;
    Picture p = Picture::uniform(4, 2, 1, 2, 3);
    ASSERT_EQ(host.begin(p, {.output_width = 4, .output_height = 2, .color = 1}), 1) << c.what;
    const std::size_t before = host.pc.sent().size();
    // Set only after begin has succeeded, so the start code and header are already out. The
    // condition stays in force, which is why EndJob fails as well.
    host.pc.printer.set_idle(c.condition);
    EXPECT_EQ(host.put_line(p.lines[0]), 0) << c.what;
    EXPECT_EQ(host.pc.sent().size(), before) << c.what << ": the status test before the first byte stops it";
    EXPECT_EQ(host.call(DriverFunction::EndJob), 0) << c.what;
  }
}

TEST(Tek4693, GeometryItCannotCarryIsRefusedBeforeTheStartCode) {
  const struct {
    const char* what;
    int width;
    std::int8_t color;
  } cases[] = {{"wider than 1024", 1025, 1}, {"no such colour mode", 10, 3}, {"negative colour", 10, -1}};
  // Each case breaks one limit only: 1025 is one pixel too wide with a valid colour, and the
  // colour cases use a width of 10.
  for (const auto& c : cases) {
    TekHost host;
    EXPECT_EQ(host.begin(Picture::uniform(c.width, 1, 0, 0, 0), {.output_width = 1000, .output_height = 100, .color = c.color}), 0) << c.what;
    EXPECT_EQ(host.call(DriverFunction::PutLine), 0) << c.what;
    // With no job open EndJob has nothing to send and still returns 1, unlike after a printer
    // fault.
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1) << c.what;
    EXPECT_TRUE(host.pc.sent().empty()) << c.what;
  }
}

TEST(Tek4693, DescribePublishesFourPapersAndTheBanner) {
  TekHost host;
  const DriverBlock b = host.block.view();
  // No entry has been called by the test yet, so the banner and the defaults come from setting up
  // the host.
  EXPECT_EQ(host.pc.console(), "Driver for Tektronix 4693D installed\n\r");
  EXPECT_EQ(b.paper_sizes().kind(), 0x3D);
  EXPECT_EQ(b.paper_sizes().count(), 4);
  const auto papers = read_list_texts(host.pc.machine.memory, b.paper_sizes());
  EXPECT_EQ(papers.at(0), "A size       8.5x11 inches");
  EXPECT_EQ(papers.at(3), "Special size 210x356 mm");
  EXPECT_EQ(b.color_options().selection(), 2);
  EXPECT_EQ(b.color_options().count(), 3);
  EXPECT_EQ(b.device_setting().maximum(), 63);
  EXPECT_EQ(b.page_width(), 1130);
  EXPECT_EQ(b.x_resolution(), 139);
  // Entries run from 0 to 3, so 4 is the first one refused, and the page width loaded before must
  // survive.
  host.block.view().paper_sizes().set_selection(4);
  EXPECT_EQ(host.call(DriverFunction::SelectPaper), 0);
  EXPECT_EQ(host.block.view().page_width(), 1130);
}

}  // namespace
