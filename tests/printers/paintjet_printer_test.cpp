#include <gtest/gtest.h>

#include <string>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

// 32 dots across, 16 lines down, at 180 dpi.
std::unique_ptr<VirtualPrinter> small_paintjet() {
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
  const char* expected[] = {white, yellow, magenta, red, cyan, green, blue, black, white};
  for (int x = 0; x < 9; ++x) EXPECT_EQ(colour_at(page, x, 0), expected[x]) << "dot " << x;
  EXPECT_EQ(colour_at(page, 7, 1), white);
}

TEST(PaintjetPrinter, OnePlaneSetBitsAreBlackDotsRowAfterRow) {
  auto printer = small_paintjet();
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
  const Position cases[] = {
      {"", "'*r1A'", 0, 0},
      {"1B '&a40H'", "'*r1A'", 10, 0},  // 4 decipoints per dot
      {"1B '&a40H'", "'*r0A'", 0, 0},   // start at the left margin
      {"1B '&a40H' 1B '&a+8H'", "'*r1A'", 12, 0},
      {"1B '&a40H' 1B '&a-8H'", "'*r1A'", 8, 0},
      {"1B '&a40H' 1B '&a8H'", "'*r1A'", 2, 0},
      {"1B '*b3Y'", "'*r1A'", 0, 3},
      {"1B '*b3Y' 1B '*b2Y'", "'*r1A'", 0, 5},
  };
  for (const Position& c : cases) {
    auto printer = small_paintjet();
    const std::string stream = std::string("1B '*t180R' ") + c.commands + " 1B " + c.start + " 1B '*b1W' 80 1B '*rB'";
    const Page page = print(*printer, bytes_of(stream));
    ASSERT_FALSE(printer->error()) << c.commands << ": " << describe(*printer->error());
    EXPECT_EQ(colour_at(page, c.x, c.y), black) << c.commands;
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
  const Page page = print(*printer, bytes_of(combined));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 0, 0), magenta);
  EXPECT_EQ(colour_at(page, 7, 0), magenta);
}

TEST(PaintjetPrinter, CommandSplitAcrossWritesReadsTheSame) {
  for (const char* text : {light_planes, combined}) expect_same_in_pieces(small_paintjet, bytes_of(text));
}

TEST(PaintjetPrinter, MalformedStreamsNameTheOffendingByte) {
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
  };
  expect_refused(small_paintjet, cases);
}

TEST(PaintjetPrinter, ResetBeforeAnyRowKeepsThePage) {
  auto printer = small_paintjet();
  const Page page = print(*printer, bytes_of("1B '*r1A' 1B '*rB' 1B 'E' 1B '*t180R' 1B '*r1A' 1B '*b1W' 80 1B '*rB' 1B 'E'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 0, 0), black);
}

TEST(PaintjetPrinter, RowsPastTheRightEdgeWarn) {
  auto printer = small_paintjet();
  const Page page = print(*printer, bytes_of("1B '*t180R' 1B '&a112H' 1B '*r8S' 1B '*r1A' 1B '*b1W' 81 1B '*rB'"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 28, 0), black);
  ASSERT_EQ(printer->warnings().size(), 1u);
  EXPECT_NE(printer->warnings()[0].message.find("right edge"), std::string::npos);
}

}  // namespace
}  // namespace printers
