/*
 * Sends PCL raster streams to the drv_paintjet printer and compares the page dot by dot, along
 * with its errors and warnings. A stream sets resolution, planes and cursor, starts the raster
 * with ESC * r A, sends rows with ESC * b and ends with ESC * r B or C. V sends one plane of a row
 * and W its last, which also finishes the row. The compression mode, the seed rows and the cursor
 * carry over from one command to the next, so the order of the commands in a stream matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

// 32 dots across, 16 lines down, at 180 dpi.
std::unique_ptr<VirtualPrinter> small_paintjet() {
  // The printer of a single job: a second raster after a reset or an eject is an error here, where
  // make_virtual_printer would begin a new page. The second-page cases below depend on that.
  return make_job_printer("drv_paintjet",
                              PageSetup{.page_width = 32, .page_height = 16, .x_resolution = 180, .y_resolution = 180});
}

// Plane 0 (red light) on dots 0-3, plane 1 (green) on 0, 1, 4, 5, plane 2 (blue) on 0, 2, 4, 6.
const char* const light_planes =
    "1B '*t180R' 1B '*r3U' 1B '*r1A' 1B '*b1V' F0 1B '*b1V' CC 1B '*b1W' AA 1B '*rB' 1B 'E'";

TEST(PaintjetPrinter, ThreePlanesSwitchLightsOn) {
  auto printer = small_paintjet();
  const Page page = print(*printer, bytes_of(light_planes));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  // F0, CC and AA are the red, green and blue light. Dot 1 has red and green, so yellow; dot 7 has
  // none, so black. Dot 8 lies past the one byte sent and stays paper white, as does the row
  // below, so no data is not the same as no light.
  const char* expected[] = {white, yellow, magenta, red, cyan, green, blue, black, white};
  for (int x = 0; x < 9; ++x) EXPECT_EQ(colour_at(page, x, 0), expected[x]) << "dot " << x;
  EXPECT_EQ(colour_at(page, 7, 1), white);
}

TEST(PaintjetPrinter, OnePlaneSetBitsAreBlackDotsRowAfterRow) {
  auto printer = small_paintjet();
  // In one-plane mode a set bit is ink, the reverse of the three-plane mode, where a set bit is
  // light.
  const Page page = print(*printer, bytes_of("1B '*t180R' 1B '*r1U' 1B '*r1A' 1B '*b2W' 80 01 1B '*b1W' 40 1B '*rB'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 0, 0), black);
  EXPECT_EQ(colour_at(page, 15, 0), black);
  EXPECT_EQ(colour_at(page, 1, 1), black);
  EXPECT_EQ(colour_at(page, 1, 0), white);
  EXPECT_EQ(colour_at(page, 0, 1), white);
}

struct Position {
  const char* commands;  // sent after the resolution, before the raster starts
  const char* start;
  int x, y;
};

TEST(PaintjetPrinter, CursorCommandsPlaceTheRaster) {
  // There are 720 decipoints to an inch, so 4 to a dot at 180 dpi: 40H is dot 10. A signed value
  // moves from the cursor, +8H to 12 and -8H to 8, while a plain 8H is a place, dot 2. ESC * b Y
  // goes down from where it is even without a sign, so 3 then 2 makes 5. Starting with 0A ignores
  // the column set before.
  const Position cases[] = {
      {"", "'*r1A'", 0, 0},
      {"1B '&a40H'", "'*r1A'", 10, 0},  // 4 decipoints per dot
      {"1B '&a40H'", "'*r0A'", 0, 0},   // start at the left margin
      {"1B '&a40H' 1B '&a+8H'", "'*r1A'", 12, 0},
      {"1B '&a40H' 1B '&a-8H'", "'*r1A'", 8, 0},
      {"1B '&a40H' 1B '&a8H'", "'*r1A'", 2, 0},
      {"1B '*b3Y'", "'*r1A'", 0, 3},
      {"1B '*b3Y' 1B '*b2Y'", "'*r1A'", 0, 5},
      {"1B '&a8V'", "'*r1A'", 0, 2},  // decipoints down
      {"1B '&a4V' 1B '&a+8V'", "'*r1A'", 0, 3},
      {"1B '*p5X'", "'*r1A'", 5, 0},  // dots
      {"1B '*p5X' 1B '*p+2X'", "'*r1A'", 7, 0},
      {"1B '*p5X' 1B '*p-2X'", "'*r1A'", 3, 0},
      {"1B '*p4Y' 1B '*p+2Y'", "'*r1A'", 0, 6},
      {"1B '*p4y5X'", "'*r1A'", 5, 4},
  };
  for (const Position& c : cases) {
    auto printer = small_paintjet();
    // The raster is a single dot, so the one black dot shows where the cursor stood when the row
    // was sent.
    const std::string stream = std::string("1B '*t180R' ") + c.commands + " 1B " + c.start + " 1B '*b1W' 80 1B '*rB'";
    const Page page = print(*printer, bytes_of(stream));
    ASSERT_FALSE(printer->error()) << c.commands << ": " << describe(*printer->error());
    EXPECT_EQ(colour_at(page, c.x, c.y), black) << c.commands;
  }
}

// The dots of row `y` from 0 to `n`: X inked, . white.
std::string row_dots(const Page& page, int y, int n) {
  std::string dots;
  for (int x = 0; x < n; ++x) dots += colour_at(page, x, y) == white ? '.' : 'X';
  return dots;
}

struct CompressedRows {
  const char* what;
  const char* rows;  // between the raster start and its end
  std::vector<std::string> expected;  // the first rows of the page, 32 dots each
};

constexpr const char* kRowA = "XXXXXXXXXXXXXXXXX......X........";  // FF FF 81
constexpr const char* kBlank = "................................";

TEST(PaintjetPrinter, CompressedRowsDecodeToTheirDots) {
  // Mode 1 takes pairs of repeats less one and a byte: 01 FF 00 81 is FF FF 81, and a count
  // without its byte is dropped. In mode 2, control FF repeats the next byte twice, 02 copies
  // three bytes and 80 does nothing. In mode 3 the top three bits are the bytes to replace less
  // one and the low five the bytes to skip: 01 0F turns FF FF 81 into FF 0F 81, and 21 F0 0F skips
  // one byte and replaces two.
  const CompressedRows cases[] = {
      {"unencoded", "1B '*b0M' 1B '*b3W' FF FF 81", {kRowA, kBlank}},
      {"run-length pairs", "1B '*b1M' 1B '*b4W' 01 FF 00 81", {kRowA, kBlank}},
      {"run-length lone count", "1B '*b1M' 1B '*b5W' 01 FF 00 81 07", {kRowA, kBlank}},
      {"packed bits repeat, literal", "1B '*b2M' 1B '*b4W' FF FF 00 81", {kRowA, kBlank}},
      {"packed bits no-op control", "1B '*b2M' 1B '*b5W' 80 FF FF 00 81", {kRowA, kBlank}},
      {"packed bits long literal", "1B '*b2M' 1B '*b4W' 02 FF FF 81", {kRowA, kBlank}},
      {"delta row changes the seed", "1B '*b3W' FF FF 81 1B '*b3M' 1B '*b2W' 01 0F",
       {kRowA, "XXXXXXXX....XXXXX......X........"}},
      {"delta row, empty, repeats the seed", "1B '*b3W' FF FF 81 1B '*b3m0W'", {kRowA, kRowA, kBlank}},
      {"delta row skips from the last replaced byte", "1B '*b3M' 1B '*b5W' 21 F0 0F 00 01",
       {"........XXXX........XXXX.......X", kBlank}},
      {"delta row seed cleared by a move", "1B '*b3W' FF FF 81 1B '*b3M' 1B '*b1Y' 1B '*b0W' 1B '*b2W' 00 80",
       {kRowA, kBlank, kBlank, "X..............................."}},
      {"decoded bytes past the width dropped", "1B '*b1M' 1B '*b2W' 07 FF", {"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"}},
      {"end with C goes back to unencoded", "1B '*b1M' 1B '*rC' 1B '*r1A' 1B '*b3W' FF FF 81", {kRowA, kBlank}},
  };
  for (const CompressedRows& c : cases) {
    auto printer = small_paintjet();
    const Page page = print(*printer, bytes_of(std::string("1B '*t180R' 1B '*r1A' ") + c.rows + " 1B '*rB'"));
    ASSERT_FALSE(printer->error()) << c.what << ": " << describe(*printer->error());
    EXPECT_TRUE(printer->warnings().empty()) << c.what;
    // Just the listed rows are compared, so a trailing kBlank is what proves that no further row
    // was printed.
    for (std::size_t y = 0; y < c.expected.size(); ++y)
      EXPECT_EQ(row_dots(page, static_cast<int>(y), 32), c.expected[y]) << c.what << ", row " << y;
  }
}

// The skip is in bytes: 1F 01 is 31 + 1 = 32, dot 256. A 255 always asks for another byte, even if
// that adds 0, so 1F FF 00 is 286 bytes, dot 2288, and 1F FF FF 02 is 543, dot 4344. The paper is
// 4400 dots wide to hold them.
TEST(PaintjetPrinter, DeltaRowSkipsGoOnInTheNextBytes) {
  // 31 in the command byte adds the next byte to the skip, and again after each 255.
  const std::pair<const char*, int> cases[] = {{"1F 01 80", 256}, {"1F FF 00 80", 2288}, {"1F FF FF 02 80", 4344}};
  for (const auto& [delta, dot] : cases) {
    auto printer = make_job_printer(
        "drv_paintjet", PageSetup{.page_width = 4400, .page_height = 4, .x_resolution = 180, .y_resolution = 180});
    // The count in the W command must match the delta's length, or the reader would take data as
    // commands or commands as data.
    const std::size_t n = bytes_of(delta).size();
    const Page page = print(*printer, bytes_of("1B '*t180R' 1B '*b3M' 1B '*r1A' 1B '*b" + std::to_string(n) + "W' " +
                                               delta + " 1B '*rB'"));
    ASSERT_FALSE(printer->error()) << delta << ": " << describe(*printer->error());
    EXPECT_EQ(colour_at(page, dot, 0), black) << delta;
    EXPECT_EQ(colour_at(page, dot - 1, 0), white) << delta;
    EXPECT_EQ(colour_at(page, dot + 1, 0), white) << delta;
  }
}

TEST(PaintjetPrinter, EveryPlaneKeepsItsOwnSeed) {
  auto printer = small_paintjet();
  // Row 0 leaves FF, 00 and FF as the seeds of the three planes, and three empty transfers repeat
  // them, magenta again. With one seed for the three planes, row 1 would repeat the last FF in
  // each and come out white.
  const Page page = print(*printer, bytes_of("1B '*t180R' 1B '*r3U' 1B '*b3M' 1B '*r1A' 1B '*b2V' 00 FF 1B '*b2V' 00 00 "
                                             "1B '*b2W' 00 FF 1B '*b0v0v0W' 1B '*rB'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  for (int y : {0, 1}) {
    EXPECT_EQ(colour_at(page, 7, y), magenta) << y;
    EXPECT_EQ(colour_at(page, 8, y), white) << y;
  }
  EXPECT_EQ(colour_at(page, 0, 2), white);
}

// ppmtopj starts the raster first and sets it up afterwards.
TEST(PaintjetPrinter, SettingsBeforeTheFirstRowStillApply) {
  auto printer = small_paintjet();
  // Moves, width, height and plane count after the raster start still count, as no row has been
  // sent. The raster begins at dot 4 of row 2, 8 dots wide and 1 row high; FF, 00, FF make that
  // row magenta, and the next W is past the height, so it is dropped with a warning.
  const Page page = print(*printer, bytes_of("1B 'E' 1B '*t180R' 1B '*r0A' 1B '*p+4X' 1B '*p+2Y' 1B '*t0j1k0I' "
                                             "1B '*r8s1t3U' 1B '*b1V' FF 1B '*b1V' 00 1B '*b1W' FF 1B '*b1W' FF 1B '*r0C'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(row_dots(page, 2, 16), "....XXXXXXXX....");
  EXPECT_EQ(colour_at(page, 4, 2), magenta);
  EXPECT_EQ(colour_at(page, 4, 3), white);  // the second row is past the raster height
  ASSERT_EQ(printer->warnings().size(), 1u);
  EXPECT_NE(printer->warnings()[0].message.find("past the 1 set by ESC * r n T"), std::string::npos);
}

TEST(PaintjetPrinter, VerticalMovesInsideTheRasterMoveThePaper) {
  auto printer = small_paintjet();
  // 8 decipoints put the first dot on row 2, which leaves the cursor on row 3; 3 down gives row 6
  // and leaves row 7. Going to row 1 would run the paper backwards, so the move is skipped with a
  // warning and the last row prints on 7.
  const Page page = print(*printer, bytes_of("1B '*t180R' 1B '&a0V' 1B '*r1A' 1B '&a+8V' 1B '*b1W' 80 1B '*p+3Y' "
                                             "1B '*b1W' 80 1B '*p1Y' 1B '*b1W' 40 1B '*r0B'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  expect_only_dots(page, {{0, 2, black}, {0, 6, black}, {1, 7, black}});
  ASSERT_EQ(printer->warnings().size(), 1u);
  EXPECT_NE(printer->warnings()[0].message.find("ESC * p 1 Y would move up the paper"), std::string::npos);
}

TEST(PaintjetPrinter, CommandsThatChangeNothingOnThePageAreTaken) {
  // Some of these pass because of their value: ESC & l 1 O and ESC & l 2 E are refused further
  // down. A missing number, as in ESC & l L, is taken too.
  for (const char* c : {"1B '&l26A'", "1B '&l0O'", "1B '&lL'", "1B '&l1L'", "1B '&l0E'", "1B '*o0Q'", "1B '*o2Q'",
                        "1B '*t1J'", "1B '*t1K'", "1B '*t2I'", "1B '&l26aolE'"}) {
    auto printer = small_paintjet();
    const Page page = print(*printer, bytes_of(std::string("1B '*rbC' 1B '*t180R' ") + c +
                                               " 1B '*r1A' 1B '*b1W' 80 1B '*rB'"));
    ASSERT_FALSE(printer->error()) << c << ": " << describe(*printer->error());
    expect_only_dots(page, {{0, 0, black}});
  }
}

TEST(PaintjetPrinter, EjectsEndThePageAndTheNextJobBegins) {
  for (const char* eject : {"0C", "1B '&l0H'", "1B 'E' 0C", "1B 'E' 1B '&l0H'"}) {
    auto printer = make_virtual_printer(
        "drv_paintjet", PageSetup{.page_width = 32, .page_height = 16, .x_resolution = 180, .y_resolution = 180});
    const std::string job = std::string("1B '*t180R' 1B '*r1A' 1B '*b1W' 80 1B '*rB' ") + eject;
    // A reset followed by an eject must end the page once, not add an empty one. The closing
    // cursor move prints nothing, so it makes no third page, and the second job's dot at the top
    // left shows that the cursor went back.
    const std::vector<std::uint8_t> stream = bytes_of(job + " " + job + " 1B '*p2Y'");  // the last is no page
    printer->write(stream.data(), stream.size());
    const std::vector<Page> pages = printer->finish_pages();
    ASSERT_FALSE(printer->error()) << eject << ": " << describe(*printer->error());
    ASSERT_EQ(pages.size(), 2u) << eject;
    for (const Page& page : pages) expect_only_dots(page, {{0, 0, black}});
  }
}

TEST(PaintjetPrinter, RasterWidthCutsTheRow) {
  auto printer = small_paintjet();
  const Page page = print(*printer, bytes_of("1B '*t180R' 1B '*r4S' 1B '*r1A' 1B '*b1W' FF 1B '*rB'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 3, 0), black);
  EXPECT_EQ(colour_at(page, 4, 0), white);
}

TEST(PaintjetPrinter, NinetyDpiDotsCoverTwoByTwo) {
  auto printer = small_paintjet();
  const Page page = print(*printer, bytes_of("1B '*t90R' 1B '*r1A' 1B '*b1W' 80 1B '*b1W' 40 1B '*rB'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 2}, {3, 3}}) EXPECT_EQ(colour_at(page, x, y), black) << x << "," << y;
  for (auto [x, y] : {std::pair{2, 0}, {0, 2}, {4, 2}}) EXPECT_EQ(colour_at(page, x, y), white) << x << "," << y;
}

TEST(PaintjetPrinter, PlanesNotSentHaveTheirLightOff) {
  const char* streams[] = {
      "1B '*t180R' 1B '*r3U' 1B '*r1A' 1B '*b1W' FF 1B '*rB'",         // W after the first plane
      "1B '*t180R' 1B '*r3U' 1B '*r1A' 1B '*b1V' FF 1B '*rB'",         // row cut short by the end
      "1B '*t180R' 1B '*r3U' 1B '*r1A' 1B '*b1V' FF 1B '*b0V' 1B '*b0W' 1B '*rB'",  // empty planes
  };
  for (const char* s : streams) {
    auto printer = small_paintjet();
    const Page page = print(*printer, bytes_of(s));
    ASSERT_FALSE(printer->error()) << s << ": " << describe(*printer->error());
    EXPECT_EQ(colour_at(page, 7, 0), red) << s;
    EXPECT_EQ(colour_at(page, 8, 0), white) << s;
  }
}

// Lower-case parameter letters go on with the same command group.
const char* const combined = "1B '*t180R' 1B '*r3u1A' 1B '*b1v' FF '1v' 00 '1W' FF 1B '*rB' 1B 'E'";

TEST(PaintjetPrinter, CombinedParametersActInTurn) {
  auto printer = small_paintjet();
  // The data follows its lower-case letter at once, and the next count comes straight after the
  // data with no new ESC * b. FF, 00 and FF light red and blue, magenta.
  const Page page = print(*printer, bytes_of(combined));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 0, 0), magenta);
  EXPECT_EQ(colour_at(page, 7, 0), magenta);
}

TEST(PaintjetPrinter, CommandSplitAcrossWritesReadsTheSame) {
  // Mixes the three compression modes within one row, so that a split can fall between a count and
  // its byte, inside a literal or between a delta's command and its data.
  const char* const compressed =
      "1B '*t180R' 1B '*r3u1A' 1B '*b1m4V' 01 FF 00 81 1B '*b2m4V' FF FF 00 81 1B '*b3m2W' 01 0F 1B '*b0W' 1B '*rB' 0C";
  for (const char* text : {light_planes, combined, compressed}) expect_same_in_pieces(small_paintjet, bytes_of(text));
}

TEST(PaintjetPrinter, MalformedStreamsNameTheOffendingByte) {
  // A refused parameter is reported at the letter that ends it, since the command is not known
  // before: U at offset 4 in ESC * r 2 U. A second page is refused where its raster starts, not at
  // the reset or eject before it. The resolution is fixed from the raster start on, while width
  // and moves across are refused only once a row has been sent.
  const BadStream cases[] = {
      {"two planes", "1B '*r2U'", 4, "unsupported command ESC * r 2 U"},
      {"other print mode", "1B '&k2W'", 4, "unsupported"},
      {"unknown resolution", "1B '*t100R'", 6, "unsupported"},
      {"unknown command", "1B '*r1Q'", 4, "unsupported"},
      {"transfer outside raster", "1B '*b1W' 80", 4, "outside raster graphics"},
      {"second plane in one-plane mode", "1B '*r1A' 1B '*b1V' 80", 9, "more planes"},
      {"fourth plane", "1B '*r3U' 1B '*r1A' 1B '*b0V' 1B '*b0V' 1B '*b0V'", 24, "more planes"},
      {"transfer wider than the raster", "1B '*r8S' 1B '*r1A' 1B '*b2W' 80 80", 14, "wider than the raster width"},
      {"control byte in a command", "1B '*r' 0D", 3, "inside the command begun at offset 0"},
      {"unknown escape", "1B 'Z'", 1, "unknown command ESC 0x5A"},
      {"text", "'A'", 0, "where a command"},
      {"no group letter", "1B '*' 31", 2, "group letter"},
      {"setting inside raster", "1B '*r1A' 1B '*t180R'", 11, "inside raster graphics"},
      {"ends in raster graphics", "1B '*r1A' 1B '*b1W' 80", 11, "no ESC * r B"},
      {"second page", "1B '*r1A' 1B '*b1W' 80 1B '*rB' 1B 'E' 1B '*r1A'", 21, "second page"},
      {"cut inside a command", "1B '*r1'", 4, "inside the command begun at offset 0"},
      {"compression mode 4", "1B '*b4M'", 4, "unsupported command ESC * b 4 M"},
      {"landscape", "1B '&l1O'", 4, "unsupported"},
      {"top margin", "1B '&l2E'", 4, "unsupported"},
      {"width after the first row", "1B '*r1A' 1B '*b1W' 80 1B '*r8S'", 15, "ESC * r 8 S inside raster graphics"},
      {"move across after the first row", "1B '*r1A' 1B '*b1W' 80 1B '*p8X'", 15, "inside raster graphics"},
      {"move down inside a row", "1B '*r3U' 1B '*r1A' 1B '*b1V' 80 1B '&a8V'", 20, "inside a raster row"},
      {"second page after an eject", "1B '*r1A' 1B '*b1W' 80 1B '*rB' 0C 1B '*r1A'", 20, "after the page eject"},
  };
  expect_refused(small_paintjet, cases);
}

TEST(PaintjetPrinter, ResetBeforeAnyRowKeepsThePage) {
  auto printer = small_paintjet();
  // The first raster closes without a row, so the reset after it must not end the page; otherwise
  // the next raster start would be refused as a second page.
  const Page page = print(*printer, bytes_of("1B '*r1A' 1B '*rB' 1B 'E' 1B '*t180R' 1B '*r1A' 1B '*b1W' 80 1B '*rB' 1B 'E'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 0, 0), black);
}

TEST(PaintjetPrinter, RowsPastTheRightEdgeWarn) {
  auto printer = small_paintjet();
  // 112 decipoints is dot 28, so the two dots of 81 fall on 28 and 35, and the paper ends at 31:
  // the first prints and the second is lost with a warning.
  const Page page = print(*printer, bytes_of("1B '*t180R' 1B '&a112H' 1B '*r8S' 1B '*r1A' 1B '*b1W' 81 1B '*rB'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 28, 0), black);
  ASSERT_EQ(printer->warnings().size(), 1u);
  EXPECT_NE(printer->warnings()[0].message.find("right edge"), std::string::npos);
}

}  // namespace
}  // namespace printers
