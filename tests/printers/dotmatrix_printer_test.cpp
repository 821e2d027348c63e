// The dot-matrix printer's language: where each kind of graphics command, paper feed, margin and
// head movement puts the dots, and the streams it refuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

// 240 dots across (2 inches), 48 rows down, at 120 x 72 dpi.
std::unique_ptr<VirtualPrinter> small_dotmatrix() {
  // A dot is 1/120 inch wide and a row 1/72 inch high, so 3 units of a 1/216 inch feed make one
  // row.
  return make_job_printer("drv_dotmatrix",
                              PageSetup{.page_width = 240, .page_height = 48, .x_resolution = 120, .y_resolution = 72});
}

// Lists the black dots with rows in the outer loop, the order the expected lists must follow,
// since the vectors are compared element by element.
std::vector<std::pair<int, int>> dots_of(const Page& page) {
  std::vector<std::pair<int, int>> dots;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (colour_at(page, x, y) == black) dots.emplace_back(x, y);
  return dots;
}

struct Placement {
  const char* what;
  const char* stream;
  std::vector<std::pair<int, int>> dots;  // (column, row), row by row
};

TEST(DotmatrixPrinter, CommandsPutTheDotsWhereThePrinterWould) {
  using D = std::vector<std::pair<int, int>>;
  // The numbers follow from 120 dots and 72 rows an inch. Feeds of 10/216 and 2/216 inch make
  // 12/216, or 4 rows; cutting each down to whole rows would give only 3. With the left margin at
  // one character of 12 dots, two tabs reach stop 5, at (1 + 5) * 12 = 72. The signed move FE FF
  // is -2, which takes the head from 6 to 4. A right margin of one character keeps 12 of the 14
  // columns sent.
  const Placement cases[] = {
      {"120 dpi: bit 7 is the top pin", "1B 'L' 02 00 80 01", D{{0, 0}, {1, 7}}},
      {"60 dpi: a column covers two dots", "1B 'K' 01 00 80", D{{0, 0}, {1, 0}}},
      {"240 dpi: two columns share a dot, and the head moves half as far", "1B 'Z' 02 00 80 80 1B 'L' 01 00 80",
       D{{0, 0}, {1, 0}}},
      {"ESC * by mode", "1B '*' 00 01 00 40 1B '*' 01 01 00 40", D{{0, 1}, {1, 1}, {2, 1}}},
      {"ESC ? makes ESC K print at 120 dpi", "1B '?' 'K' 01 1B 'K' 02 00 80 80", D{{0, 0}, {1, 0}}},
      {"nine pins: the ninth in bit 7 of the second byte", "1B '^' 01 01 00 80 80", D{{0, 0}, {0, 8}}},
      {"line feed: 1/6 inch after a reset", "0A 1B 'L' 01 00 80", D{{0, 12}}},
      {"ESC A 8 and CR LF: the next band", "1B 'A' 08 1B 'L' 01 00 80 0D 0A 1B 'L' 01 00 80", D{{0, 0}, {0, 8}}},
      {"LF returns the carriage", "1B 'A' 08 1B 'L' 05 00 00 00 00 00 80 0A 1B 'L' 01 00 80", D{{4, 0}, {0, 8}}},
      {"ESC 3 n: n/216 inch", "1B '3' 06 0A 1B 'L' 01 00 80", D{{0, 2}}},
      {"ESC J n feeds n/216 inch and keeps the fraction", "1B 'J' 0A 1B 'J' 02 1B 'L' 01 00 80", D{{0, 4}}},
      {"ESC j feeds back", "1B 'J' 18 1B 'j' 09 1B 'L' 01 00 80", D{{0, 5}}},
      {"CR back to the left margin", "1B 'L' 03 00 00 00 00 0D 1B 'L' 01 00 80", D{{0, 0}}},
      {"ESC l: left margin in characters of 1/10 inch", "1B 'l' 01 0D 1B 'L' 01 00 80", D{{12, 0}}},
      {"ESC M: twelve characters per inch", "1B 'M' 1B 'l' 01 0D 1B 'L' 01 00 80", D{{10, 0}}},
      {"a space moves the head one character", "20 1B 'L' 01 00 80", D{{12, 0}}},
      {"ESC D and HT: tab stops from the left margin", "1B 'l' 01 1B 'D' 02 05 00 09 09 1B 'L' 01 00 80", D{{72, 0}}},
      {"ESC $: 1/60 inch from the left margin", "1B '$' 03 00 1B 'L' 01 00 80", D{{6, 0}}},
      {"ESC \\: a signed move in 1/120 inch", "1B '$' 03 00 1B '\\' FE FF 1B 'L' 01 00 80", D{{4, 0}}},
      {"ESC Q: columns past the right margin are dropped", "1B 'Q' 01 1B 'L' 0E 00 80*14",
       [] {
         D d;
         for (int x = 0; x < 12; ++x) d.emplace_back(x, 0);
         return d;
       }()},
      {"text styles change nothing on the page", "1B 'E' 1B '-' 01 1B 'x' 01 0E 0F 12 1B 'L' 01 00 80", D{{0, 0}}},
  };
  // Each case gets a new printer, so margins, pitch and line spacing set by one do not reach the
  // next. Comparing the whole list also catches dots that should not be there.
  for (const Placement& c : cases) {
    auto printer = small_dotmatrix();
    const Page page = print(*printer, bytes_of(c.stream));
    ASSERT_FALSE(printer->error()) << c.what << ": " << describe(*printer->error());
    EXPECT_EQ(dots_of(page), c.dots) << c.what;
  }
}

TEST(DotmatrixPrinter, WarnsOnceOfWhatThePageCannotShow) {
  auto printer = small_dotmatrix();
  // Both causes occur twice: text at the start and the end, and two graphics commands of 14
  // columns against a margin of 12 dots. Two warnings are expected, in the order in which their
  // causes first appear.
  print(*printer, bytes_of("'Hello' 1B 'Q' 01 1B 'L' 0E 00 80*14 0D 1B 'L' 0E 00 80*14 'again'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  std::vector<std::string> warnings;
  for (const auto& w : printer->warnings()) warnings.push_back(describe(w));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "offset 0: characters print as blank space: the printer keeps no font here");
  EXPECT_NE(warnings[1].find("past the right margin"), std::string::npos) << warnings[1];
}

TEST(DotmatrixPrinter, ReadsTheSameInAnyPieces) {
  // The stream mixes commands whose length is known in different ways, so that a split can fall
  // inside each kind: tab stops run until a 00, and graphics data follows a count. For the
  // nine-pin command that count is in columns of two bytes, so 02 00 announces four data bytes.
  expect_same_in_pieces(small_dotmatrix,
                        bytes_of("1B '@' 1B 'A' 08 1B 'L' 03 00 81 42 24 0D 0A 1B 'D' 01 00 09 1B '^' 00 "
                                 "02 00 FF 80 00 80 1B 'J' 05 1B 'C' 00 0B 0C 1B '@'"));
}

TEST(DotmatrixPrinter, MalformedStreamsNameTheOffendingByte) {
  // A graphics mode is refused at the count's last byte, offset 4, before any data is read. Tab
  // stops are checked as they arrive, so the 03 after 05 fails at offset 3. A stream that ends
  // early is reported at its length, with the start of the open command in the message.
  const BadStream cases[] = {
      {"unknown command", "1B '('", 1, "unknown command ESC 0x28"},
      {"unknown control code", "1A", 0, "control code 0x1A"},
      {"24-pin mode", "1B '*' 27 01 00 00 00 00", 4, "not a graphics mode of an 8-pin head"},
      {"nine pins at 240 dpi", "1B '^' 03 01 00 00 00", 4, "60 or 120"},
      {"stream ends inside the data", "1B 'L' 05 00 80", 5, "inside the command begun at offset 0"},
      {"a second page", "1B 'L' 01 00 80 0C 1B 'L' 01 00 80", 6, "second page"},
      {"tab stops that do not rise", "1B 'D' 05 03 00", 3, "stops must rise"},
  };
  expect_refused(small_dotmatrix, cases);
}

}  // namespace
}  // namespace printers
