#include <gtest/gtest.h>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

// 16 dots (2 bytes) across, 8 lines down.
std::unique_ptr<VirtualPrinter> small_jx730() {
  return make_job_printer("drv_jx730", PageSetup{.page_width = 16, .page_height = 8, .x_resolution = 180, .y_resolution = 180});
}

// Line 0: black dot 0, ink 1 (magenta) dot 1; line 1: ink 2 (yellow) dot 10; line 2 empty;
// line 3: ink 3 (cyan) dot 7; group advance; next group's line 0: cyan dot 0; group advance.
const char* const four_lines =
    "1B 'I' 30 '001' 80  1B 'I' 34 '001' 40  1B 'I' 39 '002' 00 20  1B 'I' 32 '000'  1B 'I' 3F '001' 01  1B 'A'"
    "1B 'I' 3C '001' 80  1B 'A'";

TEST(Jx730Printer, InkBlocksLandOnTheirLineOfTheGroup) {
  auto printer = small_jx730();
  const Page page = print(*printer, bytes_of(four_lines));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_TRUE(printer->warnings().empty());
  EXPECT_EQ(page.width, 16);
  EXPECT_EQ(page.height, 8);
  EXPECT_EQ(page.x_resolution, 180);
  expect_only_dots(page, {{0, 0, black}, {1, 0, magenta}, {10, 1, yellow}, {7, 3, cyan}, {0, 4, cyan}});
}

TEST(Jx730Printer, InksOfOneLineComposite) {
  // Ink 1 magenta on dots 0, 2, 3; ink 2 yellow on 0, 1, 3; ink 3 cyan on 1, 2, 3; black on 4.
  auto printer = small_jx730();
  const Page page = print(*printer, bytes_of("1B 'I' 30 '001' 08  1B 'I' 34 '001' B0  1B 'I' 38 '001' D0"
                                             "1B 'I' 3C '001' 70  1B 'A'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  // Dot 0 has magenta and yellow, so red; dot 1 yellow and cyan, green; dot 2 magenta and cyan,
  // blue; dot 3 the three together, which must look the same as the black ink on dot 4.
  const char* expected[] = {red, green, blue, black, black, white};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(colour_at(page, x, 0), expected[x]) << "dot " << x;
}

TEST(Jx730Printer, CommandSplitAcrossWritesReadsTheSame) {
  expect_same_in_pieces(small_jx730, bytes_of(four_lines));
}

TEST(Jx730Printer, MalformedStreamsNameTheOffendingByte) {
  // Offsets count from 0. A block with one data byte is 7 bytes long, so the code of a second
  // block stands at 7 + 2 = 9. A stream that stops too early is refused at its length, one past
  // its last byte.
  const BadStream cases[] = {
      {"letter in the count", "1B 'I' 30 '0x1' 80", 4, "not an ASCII digit"},
      {"code past ink 3", "1B 'I' 40 '001' 80", 2, "outside 0x30-0x3F"},
      {"group starts at line 1", "1B 'I' 31 '001' 80", 2, "line 0 of a new group"},
      {"line skipped", "1B 'I' 30 '001' 80  1B 'I' 32 '001' 80", 9, "line 0 or 1"},
      {"line goes back", "1B 'I' 30 '000' 1B 'I' 31 '000' 1B 'I' 30 '000'", 14, "line 1 or 2"},
      {"ink twice on a line", "1B 'I' 30 '001' 80  1B 'I' 30 '001' 80", 9, "twice"},
      {"wider than the page", "1B 'I' 30 '003' 00 00 00", 3, "wider than the page"},
      {"unknown escape", "1B 'I' 30 '000' 1B 58", 7, "unknown command ESC 0x58"},
      {"stray byte", "1B 'A' 0D", 2, "where a command"},
      {"cut inside a block", "1B 'A' 1B 'I' 30 '002' 80", 9, "inside an ink block begun at offset 2"},
      {"group never advanced", "1B 'I' 30 '001' 80", 7, "without the group advance"},
  };
  expect_refused(small_jx730, cases);
}

TEST(Jx730Printer, IgnoresEverythingAfterTheFirstError) {
  auto printer = small_jx730();
  // The block before the stray 0D at offset 7 stays on the page although its group is never
  // advanced; the one after it would have inked dot 1.
  const Page page = print(*printer, bytes_of("1B 'I' 30 '001' 80  0D  1B 'I' 30 '001' 40  1B 'A'"));
  ASSERT_TRUE(printer->error());
  EXPECT_EQ(printer->error()->offset, 7u);
  EXPECT_EQ(colour_at(page, 0, 0), black);
  EXPECT_EQ(colour_at(page, 1, 0), white);
}

TEST(Jx730Printer, LinesPastThePaperGrowThePageWithAWarning) {
  auto printer = small_jx730();
  const Page page = print(*printer, bytes_of("1B 'A' 1B 'A' 1B 'I' 30 '000' 1B 'I' 31 '001' 01 1B 'A'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(page.height, 10);
  EXPECT_EQ(colour_at(page, 7, 9), black);
  ASSERT_EQ(printer->warnings().size(), 1u);
  EXPECT_EQ(printer->warnings()[0].offset, 16u);
}

}  // namespace
}  // namespace printers
