#include <gtest/gtest.h>

#include <string>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

// One command set of the banded four-ink printer, as stream text.
struct CommandSet {
  const char* module;
  const char* record_start;  // before the code
  const char* record_count;  // after the code
  const char* band_end;
  // A band end gone wrong, how far into it the printer stops, and what it says.
  const char* broken_band_end;
  std::size_t broken_at;
  const char* broken_message;
};
void PrintTo(const CommandSet& c, std::ostream* out) { *out << c.module; }

constexpr CommandSet kBand4g{"drv_band4g", "1B 'g'", "'128' 20", "1B 'k' '1'", "1B 'k' '2'", 2, "expects 0x31"};
constexpr CommandSet kBand4i{"drv_band4i", "1B 'I'", "'128'", "1B 'A'", "1B 'k' '1'", 1, "unknown command ESC 0x6B"};

class Band4Printer : public testing::TestWithParam<CommandSet> {
 protected:
  // A record with `code` (hex) and 128 data bytes written as `data`.
  static std::string record(const char* code, const char* data) {
    return std::string(GetParam().record_start) + " " + code + " " + GetParam().record_count + " " + data + " ";
  }
  static std::string band_end() { return std::string(GetParam().band_end) + " "; }
  static std::unique_ptr<VirtualPrinter> printer() {
    return make_virtual_printer(GetParam().module,
                                PageSetup{.page_width = 1020, .page_height = 8, .x_resolution = 120, .y_resolution = 120});
  }
};

TEST_P(Band4Printer, RecordsLandOnTheirDotRowOfTheBand) {
  // Row 0: black dot 0, plane 1's ink (magenta) dot 1; row 1: plane 2's (yellow) dot 1019, the
  // last on the paper; row 2 empty; row 3: plane 0's (cyan) dot 7; band end; next band's row 0:
  // cyan dot 0.
  const std::string stream = record("30", "80 00*127") + record("34", "40 00*127") + record("39", "00*127 10") +
                             record("32", "00*128") + record("3F", "01 00*127") + band_end() +
                             record("3C", "80 00*127") + band_end();
  auto p = printer();
  const Page page = print(*p, bytes_of(stream));
  ASSERT_FALSE(p->error()) << describe(*p->error());
  EXPECT_TRUE(p->warnings().empty());
  EXPECT_EQ(page.width, 1020);
  EXPECT_EQ(page.x_resolution, 120);
  EXPECT_EQ(page.y_resolution, 120);
  expect_only_dots(page, {{0, 0, black}, {1, 0, magenta}, {1019, 1, yellow}, {7, 3, cyan}, {0, 4, cyan}});

  expect_same_in_pieces(printer, bytes_of(stream), {1, 2, 3, 5, 7, 133, 135, 136});
}

TEST_P(Band4Printer, DotsOfTheRowPastThePaperAreDroppedWithAWarning) {
  // The rows hold 1024 dots; the paper shows 1020.
  auto p = printer();
  const Page page = print(*p, bytes_of(record("30", "00*127 0F") + band_end()));
  ASSERT_FALSE(p->error()) << describe(*p->error());
  ASSERT_EQ(p->warnings().size(), 1u);
  EXPECT_NE(p->warnings()[0].message.find("right edge"), std::string::npos);
  EXPECT_EQ(colour_at(page, 1019, 0), white);
}

TEST_P(Band4Printer, MalformedStreamsNameTheOffendingByte) {
  const std::string start = GetParam().record_start;
  const std::string count_end = std::string(GetParam().record_count) + " ";
  const std::size_t header = bytes_of(start + " 30 " + count_end).size();
  const std::string bad[] = {
      start + " 30 '129'",
      start + " 31 " + count_end + "00*128",
      start + " 30 " + count_end + "00*128 " + GetParam().broken_band_end,
      start + " 30 " + count_end + "00*10",
      start + " 30 " + count_end + "00*128",
  };
  const BadStream cases[] = {
      {"wider than the dot row", bad[0].c_str(), 3, "wider than the dot row (128 bytes)"},
      {"band starts at row 1", bad[1].c_str(), 2, "line 0 of a new band"},
      {"band end malformed", bad[2].c_str(), header + 128 + GetParam().broken_at, GetParam().broken_message},
      {"cut inside a record", bad[3].c_str(), header + 10, "inside an ink block begun at offset 0"},
      {"band never ended", bad[4].c_str(), header + 128, "without the band end"},
  };
  expect_refused(printer, cases);
}

INSTANTIATE_TEST_SUITE_P(CommandSets, Band4Printer, testing::Values(kBand4g, kBand4i),
                         [](const testing::TestParamInfo<CommandSet>& param_info) { return std::string(param_info.param.module); });

TEST(Band4PrinterCommandSets, EachRefusesTheOthersRecords) {
  // The space after the count is part of one command set only.
  auto g = make_virtual_printer("drv_band4g", PageSetup{.page_width = 1020, .page_height = 8});
  print(*g, bytes_of("1B 'g' 30 '128' 00*128"));
  ASSERT_TRUE(g->error());
  EXPECT_EQ(g->error()->offset, 6u);
  EXPECT_NE(g->error()->message.find("space"), std::string::npos) << g->error()->message;

  auto i = make_virtual_printer("drv_band4i", PageSetup{.page_width = 1020, .page_height = 8});
  print(*i, bytes_of("1B 'g' 30 '128' 20 00*128"));
  ASSERT_TRUE(i->error());
  EXPECT_EQ(i->error()->offset, 1u);
}

}  // namespace
}  // namespace printers
