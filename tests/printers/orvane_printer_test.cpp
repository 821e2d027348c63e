// The card printer's stream: page headers naming each pass's ink, blocks of the page line, pass
// ends and the end of the job, and bytes between lines that only look like commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers/separation/orvane_printer.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

// 32 dots across: every line is a block of 4 bytes.
constexpr PageSetup kSetup{.page_width = 32, .page_height = 4, .x_resolution = 300, .y_resolution = 300};
const MakePrinter make = [] { return make_orvane_printer(kSetup); };

TEST(OrvanePrinter, LaysTheInkOfEveryPassOverThePage) {
  // Yellow over the left half of line 0, magenta over its right half and the left half of line
  // 1. The yellow pass's second line is 9B 57 00 80 and the cyan pass's second begins with 04:
  // both are dots, not a pass end or the end of the job.
  const auto stream = bytes_of(
      "9B 50 00 04 00 01 07 00  FF FF 00 00  9B 57 00 80"
      " 9B 57 00 00  9B 50 00 04 00 01 0A 00  00 00 FF FF  FF FF 00 00"
      " 9B 57 00 00  9B 50 00 04 00 01 29 00  00 00 00 00  04 00 00 00"
      " 04");
  auto printer = make();
  const Page page = print(*printer, stream);
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 0, 0), yellow);
  EXPECT_EQ(colour_at(page, 20, 0), magenta);
  EXPECT_EQ(colour_at(page, 0, 1), red) << "yellow's 9B and magenta";
  EXPECT_EQ(colour_at(page, 1, 1), magenta);
  EXPECT_EQ(colour_at(page, 5, 1), blue) << "cyan's 04 and magenta";
  EXPECT_EQ(colour_at(page, 24, 1), yellow) << "the 80 of yellow's 9B 57 00 80";
  EXPECT_EQ(colour_at(page, 31, 1), white);
  expect_same_in_pieces(make, stream);
}

TEST(OrvanePrinter, ReadsTheBlackPassAsBlack) {
  auto printer = make();
  const Page page = print(*printer, bytes_of("9B 50 00 04 00 01 20 00 80 00 00 01 04"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 0, 0), black);
  EXPECT_EQ(colour_at(page, 31, 0), black);
  EXPECT_EQ(colour_at(page, 1, 0), white);
}

TEST(OrvanePrinter, RefusesWhatThePrinterCannotRead) {
  static const BadStream cases[] = {
      {"no page header first", "00 00 00 00", 0, "page header"},
      {"header with a wrong byte", "9B 50 00 05 00 01 07 00", 3, "has 0x04"},
      {"unknown pass flags", "9B 50 00 04 00 01 47 00", 6, "unknown pass flags 0x47"},
      {"header not ending in 00", "9B 50 00 04 00 01 07 01", 7, "ends with 0x00"},
      {"a line cut short", "9B 50 00 04 00 01 07 00 FF FF", 10, "inside the raster line begun at offset 8"},
      {"no end of job", "9B 50 00 04 00 01 07 00 FF FF FF FF", 12, "without the end of job"},
      {"a pass end cut short", "9B 50 00 04 00 01 07 00 9B 57 00", 11, "inside the pass end begun at offset 8"},
      {"a fifth pass",
       "9B 50 00 04 00 01 07 00 9B 57 00 00 9B 50 00 04 00 01 0A 00 9B 57 00 00 9B 50 00 04 00 01 09 00"
       " 9B 57 00 00 9B 50 00 04 00 01 28 00 9B 57 00 00 9B 50 00 04 00 01 28 00",
       48, "fifth pass"},
  };
  expect_refused(make, cases);
}

TEST(OrvanePrinter, NeedsThePaperWidthToFindTheLines) {
  auto printer = make_orvane_printer(PageSetup{.page_width = 0, .page_height = 4});
  ASSERT_TRUE(printer->error());
  EXPECT_NE(printer->error()->message.find("paper width"), std::string::npos);
}

}  // namespace
}  // namespace printers
