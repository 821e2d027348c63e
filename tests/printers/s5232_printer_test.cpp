/*
 * Feeds short hand-written streams to the drv_s5232 printer and checks the pixels of the finished
 * page or the error it reports. The tests get their printers from one factory with a page of 16 by
 * 4 dots, so a line has room for two data bytes. A pass count of 0 leaves the printer to work out
 * the inks from the passes it finds in the stream.
 */
#include <gtest/gtest.h>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

std::unique_ptr<VirtualPrinter> s5232(int passes) {
  return make_job_printer("drv_s5232", PageSetup{.page_width = 16, .page_height = 4, .x_resolution = 300,
                                                     .y_resolution = 300, .pass_count = passes});
}

// Yellow on dots 0-3, magenta on 0, 1, 4 and a line lower on 0, cyan on 0, 2, 4, 5 and 8.
constexpr const char* kThreeInks =
    "1B 34 00 01 81 F0  1B 03"
    "1B 34 00 01 81 C8  1B 34 00 01 81 80  1B 03"
    "1B 34 00 02 81 AC 80  1B 03";

// Dot 0 gets all three inks and comes out black; dot 1 gets yellow and magenta, so red. Magenta
// sends a second line, yet cyan's line still lands on row 0, which shows that ESC 0x03 returns to
// the top.
TEST(S5232Printer, LinesStartAtTheLeftAndEveryPassGoesBackToTheTop) {
  auto p = s5232(3);
  const Page page = print(*p, bytes_of(kThreeInks));
  ASSERT_FALSE(p->error()) << describe(*p->error());
  const char* expected[] = {black, red, green, yellow, blue, cyan, white, white, cyan};
  for (int x = 0; x < 9; ++x) EXPECT_EQ(colour_at(page, x, 0), expected[x]) << "dot " << x;
  EXPECT_EQ(colour_at(page, 0, 1), magenta);
}

TEST(S5232Printer, ThePassCountChoosesTheInks) {
  auto one = s5232(1);
  EXPECT_EQ(colour_at(print(*one, bytes_of("1B 34 00 01 81 80 1B 03")), 0, 0), black);
  auto four = s5232(4);
  // Empty passes count too: the line falls in the fourth pass and prints black.
  const Page page = print(*four, bytes_of("1B 03 1B 03 1B 03 1B 34 00 01 81 80 1B 03"));
  ASSERT_FALSE(four->error()) << describe(*four->error());
  EXPECT_EQ(colour_at(page, 0, 0), black);
}

// The same first line is black in a one-pass job and yellow in a three-pass one, so its ink
// depends on what follows it.
TEST(S5232Printer, WithoutAPassCountTheStreamTellsTheInks) {
  struct Case {
    const char* stream;
    const char* colour_at_0;
  };
  const Case cases[] = {
      {"1B 34 00 01 81 80 1B 03", black},
      {"1B 34 00 01 81 80 1B 03 1B 03 1B 03", yellow},
      {"1B 03 1B 03 1B 34 00 01 81 80 1B 03", cyan},
      {"1B 03 1B 03 1B 03 1B 34 00 01 81 80 1B 03", black},
  };
  for (const Case& c : cases) {
    auto p = s5232(0);
    const Page page = print(*p, bytes_of(c.stream));
    ASSERT_FALSE(p->error()) << c.stream << ": " << describe(*p->error());
    EXPECT_EQ(colour_at(page, 0, 0), c.colour_at_0) << c.stream;
  }
  auto two = s5232(0);
  print(*two, bytes_of("1B 03 1B 03"));
  ASSERT_TRUE(two->error());
  EXPECT_NE(two->error()->message.find("a job of 2 passes"), std::string::npos) << two->error()->message;
}

TEST(S5232Printer, ReadsTheSameInPiecesOfAnySize) {
  expect_same_in_pieces([] { return s5232(3); }, bytes_of(kThreeInks));
}

// A bad line length is named at its first byte: 00 04 asks for 32 dots on 16-dot paper, at offset
// 2. A stream that stops too early is named at its own length.
TEST(S5232Printer, MalformedStreamsNameTheOffendingByte) {
  const BadStream cases[] = {
      {"stray byte", "1B 34 00 01 81 80 0A", 6, "where a command"},
      {"unknown escape", "1B 35", 1, "unknown command ESC 0x35"},
      {"header not closed by 0x81", "1B 34 00 01 80 80", 4, "ends with 0x81"},
      {"wider than the paper", "1B 34 00 04 81", 2, "wider than the paper"},
      {"a pass too many", "1B 03 1B 03 1B 03 1B 03", 6, "after the last pass"},
      {"cut inside a line", "1B 34 00 02 81 80", 6, "inside the raster line begun at offset 0"},
      {"a pass never closed", "1B 03 1B 03 1B 34 00 01 81 80", 10, "closing pass 3 of 3"},
  };
  expect_refused([] { return s5232(3); }, cases);
}

}  // namespace
}  // namespace printers
