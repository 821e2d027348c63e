/*
 * Runs the two band4 modules through jobs that are interrupted, refused or changed midway. An
 * attached printer raises Esc after a chosen number of bytes, and what it captured is compared
 * with the stream of an undisturbed job. The other tests give BeginJob geometry at and beyond its
 * limits, or alter the block after BeginJob, and expect refused lines to print nothing. Positions
 * within a stream are worked out from the length of a record, which differs between the two
 * modules.
 */
#include <gtest/gtest.h>

#include "tests/drivers/band4/band4_host.h"

using namespace driver;
using namespace band4_test;
using test_support::first_difference;

namespace {

class Band4Job : public testing::TestWithParam<Band4Module> {
 protected:
  // The 30 is a placeholder for the record code, which is one byte whatever the row or ink. With
  // the 128 data bytes this gives 135 for kBand4g and 134 for kBand4i.
  static std::size_t record_bytes() {
    return hex(std::string(GetParam().record_start) + " 30 " + GetParam().record_count).size() + 128;
  }
};

TEST_P(Band4Job, EscStopsTheLineAndEndJobClosesTheBandItLeftOpen) {
  // Five printed lines of a mixed picture; the band end follows the fourth.
  const Picture p = Picture::mixed(24, 4);
  const Job job{.output_width = 24, .output_height = 4, .dither = 0};
  const Bytes whole = Band4Host(GetParam()).print(p, job);
  const std::size_t r = record_bytes();
  struct Case {
    const char* what;
    std::size_t esc_after;
    int lines_taken;
    bool band_open;
  };
  // The first source line is printed twice at 1:1, so Esc anywhere in the first eight records
  // leaves no line taken. After 16 records the third source line has printed the fourth dot row
  // but fails before the band end, hence 2 lines taken. An Esc inside the first record leaves no
  // band to close.
  const Case cases[] = {
      {"Esc before the first byte", 0, 0, false},
      {"inside the black record of the first line", 5, 0, false},
      {"inside the second record of the first line", r + 3, 0, true},
      {"inside the last record of the second line", 7 * r + 100, 0, true},
      {"before the band end after the fourth line: EndJob sends it", 16 * r, 2, true},
  };
  for (const auto& k : cases) {
    Band4Host host(GetParam());
    Bytes captured;
    EscAfterPrinter printer(host.pc.machine, captured, k.esc_after);
    host.pc.port.attach(&printer);
    // With a limit of 0 the key is pressed by hand ahead of the job. BeginJob must still return 1,
    // so the Esc is found by the first PutLine.
    if (k.esc_after == 0) host.pc.machine.keyboard.press(platform::kEsc);
    ASSERT_EQ(host.begin(p, job), 1);
    int taken = 0;
    while (taken < p.height && host.put_line(p.lines[static_cast<std::size_t>(taken)]) == 1) ++taken;
    EXPECT_EQ(taken, k.lines_taken) << k.what;
    // What reached the printer must be an exact prefix of the full job, with nothing sent after
    // the Esc.
    EXPECT_EQ(first_difference(captured, Bytes(whole.begin(), whole.begin() + static_cast<long>(k.esc_after))), "")
        << k.what;
    captured.clear();
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1) << k.what;
    EXPECT_EQ(captured, k.band_open ? hex(GetParam().band_end) : Bytes{}) << k.what;

    // The next job starts from clean rows: it prints what a freshly loaded module prints.
    captured.clear();
    ASSERT_EQ(host.begin(p, job), 1);
    for (const Bytes& l : p.lines) ASSERT_EQ(host.put_line(l), 1);
    ASSERT_EQ(host.call(DriverFunction::EndJob), 1);
    EXPECT_EQ(first_difference(captured, whole), "") << k.what;
  }
}

TEST_P(Band4Job, GeometryTheRowsAndWalksCannotCarryIsRefusedAtBeginJob) {
  struct Case {
    const char* what;
    int source_width, source_height, output_width, output_height;
    std::int16_t bits;
    std::int16_t result;
  };
  // The limits are tested from both sides where possible: 1365 onto 1024 is accepted, while 1366
  // or 1025 is refused. For half size, 49 dots from 100 pixels fails because twice 49 is 98.
  const Case cases[] = {
      {"the widest source onto the full 1024-dot row", 1365, 2, 1024, 2, 8, 1},
      {"one dot more than the rows hold", 600, 2, 1025, 2, 8, 0},
      {"no output width", 10, 2, 0, 2, 8, 0},
      {"a source line longer than the line buffer", 1366, 2, 1024, 2, 8, 0},
      {"reduction beyond half size across", 100, 2, 49, 2, 8, 0},
      {"reduction beyond half size down", 10, 100, 10, 49, 8, 0},
      {"no source lines: the walk down would never move", 10, 0, 10, 10, 8, 0},
      {"a step down that rounds to 0 would print for ever", 10, 1, 10, 32767, 8, 0},
      {"depth 0", 10, 2, 10, 2, 0, 0},
      {"depth 9", 10, 2, 10, 2, 9, 0},
  };
  for (const auto& k : cases) {
    Band4Host host(GetParam());
    const Picture p = Picture::uniform(std::max(k.source_width, 1), 1, 0, 0, 0);
    // The declared size may differ from the single line actually held, since BeginJob is to judge
    // the numbers in the block.
    Picture declared = p;
    declared.width = k.source_width;
    declared.height = k.source_height;
    host.pc.clear();
    EXPECT_EQ(host.begin(declared, {.output_width = k.output_width, .output_height = k.output_height, .dither = 1,
                                    .bits = k.bits}),
              k.result)
        << k.what;
    if (k.result == 0) {
      EXPECT_EQ(host.put_line(p.lines[0]), 0) << k.what << ": no job to print in";
      EXPECT_TRUE(host.pc.sent().empty()) << k.what;
    } else {
      EXPECT_EQ(host.put_line(p.lines[0]), 1) << k.what;
      // One source line at 1:1 makes two printed lines of four records, and two dot rows do not
      // fill a band, so no band end is counted.
      EXPECT_EQ(host.pc.sent().size(), 2 * 4 * record_bytes()) << k.what;
    }
  }
}

TEST_P(Band4Job, PutLineNeedsTheGeometryItsJobWasBuiltFor) {
  const Picture p = Picture::uniform(10, 2, 0, 0, 0);
  Band4Host host(GetParam());
  EXPECT_EQ(host.put_line(p.lines[0]), 0) << "before any BeginJob";
  ASSERT_EQ(host.begin(p, {.output_width = 10, .output_height = 2, .dither = 0}), 1);
  ASSERT_EQ(host.put_line(p.lines[0]), 1);
  host.block.view().set_source_width(2000);
  EXPECT_EQ(host.put_line(p.lines[0]), 0) << "a source line wider than the job's";
  // The width is put back first, so the depth is the sole mismatch left for the next call.
  host.block.view().set_source_width(10);
  host.block.view().set_bits_per_sample(12);
  EXPECT_EQ(host.put_line(p.lines[0]), 0) << "a depth other than the job's";
}

INSTANTIATE_TEST_SUITE_P(Modules, Band4Job, testing::Values(kBand4g, kBand4i), module_name);

}  // namespace
