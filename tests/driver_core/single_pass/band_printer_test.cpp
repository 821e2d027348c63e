// The single-pass frame's hooks carry a banded printer: rows collected into column bytes, a full
// band sent from PutLine, the open band from EndJob, and a band the printer did not take sent again.
#include <gtest/gtest.h>

#include <string>

#include "tests/driver_core/single_pass/band_test_module.h"
#include "tests/support/single_pass_host.h"

namespace {

using namespace single_pass_test;
using test_support::first_difference;

// Left half white, right half black; `lines` lines of `width`.
Picture half_black(int width, int lines) {
  Bytes line;
  for (int plane = 0; plane < 3; ++plane)
    for (int x = 0; x < width; ++x) line.push_back(x < width / 2 ? 0xFF : 0x00);
  return Picture{width, lines, std::vector<Bytes>(static_cast<std::size_t>(lines), line)};
}

std::string columns(int white, int black, const char* black_byte) {
  std::string s;
  for (int i = 0; i < white; ++i) s += " 00";
  for (int i = 0; i < black; ++i) s += std::string(" ") + black_byte;
  return s;
}

TEST(BandedFrame, RowsBecomeColumnBytesSentInBandsOfEight) {
  struct Case {
    const char* what;
    int lines;
    std::string expected;
  };
  const Case cases[] = {
      {"eight lines: one band from PutLine, EndJob sends only the form feed", 8,
       "1B 40  1B 4C 0A 00" + columns(5, 5, "FF") + " 0D 0A  0C"},
      {"nine lines: the ninth goes out from EndJob in the top row alone", 9,
       "1B 40  1B 4C 0A 00" + columns(5, 5, "FF") + " 0D 0A  1B 4C 0A 00" + columns(5, 5, "80") + " 0D 0A  0C"},
      {"three lines: the top three rows", 3, "1B 40  1B 4C 0A 00" + columns(5, 5, "E0") + " 0D 0A  0C"},
  };
  for (const Case& c : cases) {
    SinglePassHost host(band_test::image());
    ASSERT_EQ(host.describe_result, 1);
    const Bytes sent = host.print(half_black(10, c.lines), {.output_width = 10, .output_height = c.lines, .color = 0});
    EXPECT_EQ(first_difference(sent, hex(c.expected)), "") << c.what;
  }
}

TEST(BandedFrame, ABandThePrinterDidNotTakeIsSentAgainAtEndJob) {
  SinglePassHost host(band_test::image());
  const Picture p = half_black(10, 8);
  ASSERT_EQ(host.begin(p, {.output_width = 10, .output_height = 8}), 1);
  for (int i = 0; i < 7; ++i) ASSERT_EQ(host.put_line(p.lines[0]), 1);
  // The eighth line fills the band; the printer stays off line and the user presses Esc.
  host.pc.printer.script(platform::PrinterCondition::off_line(), 0x10000);
  host.pc.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ(host.put_line(p.lines[0]), 0);
  EXPECT_EQ(host.call(driver::DriverFunction::EndJob), 1);
  const std::string band = "1B 4C 0A 00" + columns(5, 5, "FF") + " 0D 0A";
  EXPECT_EQ(first_difference(host.pc.sent(), hex("1B 40  " + band + "  0C")), "");
}

TEST(BandedFrame, TheDescriptionDecidesWhatDescribeAndTheCodesDo) {
  SinglePassHost host(band_test::image());
  const driver::DriverBlock b = host.block.view();
  EXPECT_EQ(b.x_resolution(), 60);
  EXPECT_EQ(b.y_resolution(), 72);
  EXPECT_EQ(b.page_width(), 96);
  EXPECT_EQ(b.page_height(), 720);
  EXPECT_EQ(b.x_position(), 0) << "positions are left as the host passed them";
  EXPECT_EQ(b.status_messages().kind(), driver::group_kind::kHidden);
  EXPECT_EQ(host.pc.console(), "") << "no banner";
  EXPECT_EQ(host.call(driver::DriverFunction::Reserved4), 0);
  EXPECT_EQ(host.call(static_cast<driver::DriverFunction>(9)), 0);
  EXPECT_EQ(host.pc.console(), "\nerror in function number\n");
}

}  // namespace
