/*
 * Runs jobs that are cut short by Esc, given unusable sizes or repeated, and compares return
 * values and the bytes the printer took. A job is begin, one put_line per source line, then
 * EndJob; the module keeps the accepted widths and the state of the current four-line group
 * between these calls. The abort tests attach a printer that captures its bytes and presses Esc
 * after a given count, which puts the key at a chosen point of a known stream.
 */
#include <gtest/gtest.h>

#include "tests/drivers/jx730/jx730_host.h"

using namespace driver;
using namespace jx730_test;
using test_support::first_difference;

namespace {

// Full colour, 16 dots across: every printed line is four ink blocks of 8 bytes, 32 bytes in all;
// the group advance after line 4 lies at offsets 128 and 129.
const Picture kPicture = Picture::mixed(16, 6);
const Job kJob{.output_width = 16, .output_height = 6, .color = 0, .dither = 0};

}  // namespace

TEST(Jx730Abort, EscDuringPutLineKeepsWhatWasSentAndEndJobCompletesTheGroup) {
  Jx730Host reference;
  const Bytes whole = reference.print(kPicture, kJob);
  ASSERT_EQ(whole.size(), 6u * 32 + 4);

  struct Case {
    std::size_t esc_after;  // bytes the printer takes before the user presses Esc
    int failing_line;
    std::string end_job;
  };
  // Offsets follow from 32 bytes a line: 35 is three bytes into the second line, and 129 is 4 * 32
  // + 1, one byte into the advance. That advance is part of the fourth put_line, so index 3 fails
  // there although its ink blocks are complete, and EndJob sends both advance bytes again.
  const Case cases[] = {
      {0, 0, ""},          // Esc before the first byte: nothing sent, no line begun
      {5, 0, ""},          // inside line 1: the group has no complete line
      {35, 1, "1B 41"},    // inside line 2: line 1 waits in its group
      {129, 3, "1B 41"},   // between the ESC and the 'A' of the group advance
      {130, 4, ""},        // at the first byte after the group advance
  };
  for (const auto& k : cases) {
    Jx730Host host;
    Bytes captured;
    EscAfterPrinter printer(host.pc.machine, captured, k.esc_after);
    host.pc.port.attach(&printer);
    // With a count of 0 the key is already waiting when the job begins. BeginJob must still return
    // 1; the first put_line is the call that fails.
    if (k.esc_after == 0) host.pc.machine.keyboard.press(platform::kEsc);
    ASSERT_EQ(host.begin(kPicture, kJob), 1);
    // Counts accepted lines, so it stops at the index of the first refused one, or at the picture
    // height if none is refused.
    int line = 0;
    while (line < kPicture.height && host.put_line(kPicture.lines[static_cast<std::size_t>(line)]) == 1) ++line;
    EXPECT_EQ(line, k.failing_line) << "Esc after " << k.esc_after;
    // The captured bytes must be an exact prefix of the undisturbed stream: nothing is sent after
    // the Esc and nothing before it is lost.
    EXPECT_EQ(captured, Bytes(whole.begin(), whole.begin() + static_cast<long>(k.esc_after)));
    captured.clear();
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
    EXPECT_EQ(captured, hex(k.end_job)) << "Esc after " << k.esc_after;
    captured.clear();
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
    EXPECT_TRUE(captured.empty()) << "the group advance is sent at most once";
  }
}

TEST(Jx730Abort, EscDuringEndJobLeavesTheGroupPendingForTheNextEndJob) {
  const Picture p = Picture::uniform(16, 5, 0, 0, 0);
  Jx730Host host;
  Bytes captured;
  // 5 * 32 + 2 = 162 bytes is exactly what the five lines send, so every put_line succeeds and the
  // Esc is first noticed by EndJob.
  EscAfterPrinter printer(host.pc.machine, captured, 5 * 32 + 2);  // PutLine's bytes and one group advance
  host.pc.port.attach(&printer);
  ASSERT_EQ(host.begin(p, {.output_width = 16, .output_height = 5}), 1);
  for (const Bytes& line : p.lines) ASSERT_EQ(host.put_line(line), 1);
  captured.clear();
  EXPECT_EQ(host.call(DriverFunction::EndJob), 0);
  EXPECT_TRUE(captured.empty());
  // The failed EndJob used up the key press but kept the group open, so this call can send the
  // advance.
  EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
  EXPECT_EQ(captured, hex("1B 41"));
}

TEST(Jx730BadGeometry, IsRefusedBeforeAnythingIsBuiltOrSent) {
  struct Case {
    const char* what;
    int source_width, source_height, output_width, output_height;
    std::int16_t bits;
  };
  // The first three cases lie one step past a limit: a 1024 wide source and a 2448 wide output are
  // printed in the stream tests, and half of 1000 is 500.
  const Case cases[] = {
      {"source wider than the line buffer", 1025, 10, 2000, 10, 8},
      {"printed line wider than the error lines", 1000, 10, 2449, 10, 8},
      {"reduction beyond half size across", 1000, 10, 499, 10, 8},
      {"no printed width", 10, 10, 0, 10, 8},
      {"negative source width", -4, 10, 100, 10, 8},
      {"a walk down that never ends", 10, 0, 20, 10, 8},
      {"depth beyond the sample remap", 10, 10, 20, 10, 9},
      {"depth 0", 10, 10, 20, 10, 0},
  };
  for (const auto& k : cases) {
    Jx730Host host;
    host.pc.clear();
    // The picture is built with a width of at least 1 and a single line, then given the bad sizes,
    // so that begin passes them to the module unchanged.
    Picture p = Picture::uniform(std::max(k.source_width, 1), 1, 0, 0, 0);
    p.width = k.source_width;
    p.height = k.source_height;
    EXPECT_EQ(host.begin(p, {.output_width = k.output_width, .output_height = k.output_height, .bits = k.bits}), 0)
        << k.what;
    p.lines[0].resize(3 * 1024);
    EXPECT_EQ(host.put_line(p.lines[0]), 0) << k.what << ": no job to put the line in";
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1) << k.what;
    EXPECT_TRUE(host.pc.sent().empty()) << k.what;
  }
}

TEST(Jx730BadGeometry, LinesNeedAnAcceptedJobWithUnchangedWidths) {
  Jx730Host host;
  const Picture p = Picture::uniform(8, 4, 0, 0, 0);
  EXPECT_EQ(host.put_line(p.lines[0]), 0) << "no BeginJob yet";

  ASSERT_EQ(host.begin(p, {.output_width = 16, .output_height = 4}), 1);
  ASSERT_EQ(host.put_line(p.lines[0]), 1);
  // 2000 would be an acceptable width for a new job; the line is refused because it differs from
  // the 16 that BeginJob accepted.
  host.block.view().set_output_width(2000);
  EXPECT_EQ(host.put_line(p.lines[0]), 0) << "output_width changed inside the job";
  host.block.view().set_output_width(16);
  host.block.view().set_source_width(1000);
  EXPECT_EQ(host.put_line(p.lines[0]), 0) << "source_width changed inside the job";
  // Restoring the width is enough to go on: a refused line does not end the job.
  host.block.view().set_source_width(8);
  EXPECT_EQ(host.put_line(p.lines[0]), 1);

  Picture wide = p;
  wide.width = 2000;
  EXPECT_EQ(host.begin(wide, {.output_width = 2000, .output_height = 4}), 0);
  // These are the widths of the earlier, accepted job, so the refusal below can come only from the
  // failed BeginJob.
  host.block.view().set_source_width(8);
  host.block.view().set_output_width(16);
  EXPECT_EQ(host.put_line(p.lines[0]), 0) << "a refused BeginJob closes the job";
}

TEST(Jx730Jobs, TwoJobsInARowOnOneLoadSendTheSameStream) {
  const Picture p = Picture::mixed(37, 11);
  for (std::int8_t color : {0, 1, 2})
    for (std::int8_t dither : {0, 1}) {
      const Job j{.output_width = 50, .output_height = 13, .color = color, .dither = dither, .contrast = 20,
                  .brightness = 30};
      // Both jobs share one host, so error or group state left behind by the first would show up
      // in the second stream.
      Jx730Host host;
      const Bytes first = host.print(p, j);
      ASSERT_FALSE(first.empty());
      EXPECT_EQ(first_difference(host.print(p, j), first), "") << "colour " << int(color) << " dither " << int(dither);
    }
}
