/*
 * Runs the PaintJet driver in a simulated PC and compares the bytes it sends to the printer port
 * with streams written out in hex. Most tests build a fresh PaintJetHost, describe a Picture and a
 * Job, and let the host make the driver calls: begin sends the set-up, put_line the rows, and
 * EndJob the closing commands. Because the set-up varies with the job, row tests cut it off with
 * after_setup, while the set-up test stops after begin. The remaining tests cover the published
 * block, Esc in mid-stream, refused sizes, repeated jobs and a full page decoded by the virtual
 * printer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers/paintjet/paintjet_printer.h"
#include "tests/support/module_images.h"
#include "tests/support/single_pass_host.h"

using namespace driver;
using namespace single_pass_test;
using test_support::first_difference;

namespace {

// Loads the PaintJet image into the shared single-pass host. The block is already described once
// construction is over: the pass-code test reads a page width of 1440 without calling Describe
// itself.
struct PaintJetHost : SinglePassHost {
  PaintJetHost() : SinglePassHost(drv_paintjet_image()) {}
};

// Copies the whole block, so a snapshot taken before a call stays as it was while the driver
// writes to the original.
Bytes block_bytes(const HostBlock& b) { return {b.bytes(), b.bytes() + kMaxBlockSize}; }

// ESC *rB leaves raster mode and ESC E resets the printer.
const std::string kEndJob = "1B '*rB' 1B 'E'";

// The stream of a job less its set-up: the set-up runs up to ESC * r 1 A.
Bytes after_setup(const Bytes& stream) {
  // The search stops at the first match, and the five bytes of the command itself are dropped too,
  // so the result begins with the first row's ESC.
  const Bytes start = hex("1B '*r1A'");
  const auto at = std::search(stream.begin(), stream.end(), start.begin(), start.end());
  EXPECT_NE(at, stream.end());
  return Bytes(at + static_cast<long>(start.size()), stream.end());
}

}  // namespace

TEST(PaintJetDescribe, PublishesItsGroupsAndLeavesTheOthers) {
  PaintJetHost host;
  // With every byte preset to FF, the resolutions and page size checked below can only come from
  // this Describe, not from an earlier one.
  host.block.fill(0xFF);
  host.pc.clear();
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(host.pc.console(), "HP PaintJet printer driver installed.\r\n");
  const DriverBlock b = host.block.view();
  EXPECT_EQ(b.x_resolution(), 180);
  EXPECT_EQ(b.y_resolution(), 180);
  // At 180 dots per inch, 1440 by 1710 dots is an area of 8 by 9.5 inches.
  EXPECT_EQ(b.page_width(), 1440);
  EXPECT_EQ(b.page_height(), 1710);
  EXPECT_EQ(b.pass_count(), 1);
  EXPECT_EQ(b.x_position(), position_default);
  EXPECT_EQ(b.y_position(), position_default);
  EXPECT_EQ(b.line_buffer().segment, host.module.segment());
  expect_single_pass_groups(host, {
      {b.dither_options(), 1, 1, {"Newsprint dither.", "Diffusion dither."}},
      {b.color_options(), 1, 0, {"Full color output", "Black and white output"}},
      {b.status_messages(), 0, 0, {"Single pass printer"}},
      {b.paper_sizes(), 1, 0, {"8.5x11 inch paper", "8.5x11 inch transparency"}},
  });
  EXPECT_TRUE(host.pc.sent().empty());
}

TEST(PaintJetFunctions, PassCodesAndSelectPaperDoNothingAndUnknownCodesComplain) {
  PaintJetHost host;
  // Selection 7 lies beyond the two published papers, yet SelectPaper must still return 1 and
  // leave the page size alone.
  for (std::int8_t paper : {0, 1, 7}) {
    for (auto f : {DriverFunction::NextPass, DriverFunction::Reserved4, DriverFunction::SelectPaper}) {
      host.block.view().paper_sizes().set_selection(paper);
      host.pc.clear();
      const Bytes before = block_bytes(host.block);
      EXPECT_EQ(host.call(f), 1);
      Bytes after = block_bytes(host.block);
      // Byte 0 is taken out of the comparison; a change in any other byte of the block fails the
      // test.
      after[0] = before[0];
      EXPECT_EQ(after, before);
      EXPECT_EQ(host.block.view().page_width(), 1440);
      EXPECT_EQ(host.block.view().page_height(), 1710);
      EXPECT_TRUE(host.pc.sent().empty());
      EXPECT_TRUE(host.pc.console().empty());
    }
  }
  // FFFF is written straight into the block and the module called directly, since the code is none
  // of the DriverFunction values used here.
  host.block.view().set_function_code(0xFFFF);
  EXPECT_EQ(host.module.call(host.block.address()), 0);
  EXPECT_EQ(host.pc.console(), "\nERROR in function number to printer\n");
}

TEST(PaintJetSetup, SendsEachCommandItsSettingsCallFor) {
  struct Case {
    const char* what;
    Job job;
    std::string expected;
  };
  // Horizontal positions go out in 1/720 inch, four to a dot: 1000 dots centred on 1440 leave 220
  // on the left, sent as 880, and 1439 dots leave half a dot, sent as 2. A centred full-width
  // picture still sends &a0H, whereas an explicit x of 0 sends no &a at all. The raster width is
  // left out only when the picture fills the page.
  const Case cases[] = {
      {"a centred full-colour picture 1000 dots wide on paper",
       {.output_width = 1000, .output_height = 1},
       "1B '*t180R' 1B '*r3U' 1B '*r1000S' 1B '&a880H' 1B '*r1A'"},
      {"transparency, full width: no raster width, centred at 0",
       {.output_width = 1440, .output_height = 1, .paper = 1},
       "1B '&k3W' 1B '*t180R' 1B '*r3U' 1B '&a0H' 1B '*r1A'"},
      {"black and white, one dot short of the page",
       {.output_width = 1439, .output_height = 1, .color = 1},
       "1B '*t180R' 1B '*r1U' 1B '*r1439S' 1B '&a2H' 1B '*r1A'"},
      {"left margin, top of the page",
       {.output_width = 1440, .output_height = 1, .x_position = 0, .y_position = 0},
       "1B '*t180R' 1B '*r3U' 1B '*b0Y' 1B '*r1A'"},
      {"placed in dots",
       {.output_width = 720, .output_height = 1, .x_position = 25, .y_position = 37},
       "1B '*t180R' 1B '*r3U' 1B '*r720S' 1B '&a100H' 1B '*b37Y' 1B '*r1A'"},
      {"a position left of the margin goes out signed",
       {.output_width = 720, .output_height = 1, .x_position = -3},
       "1B '*t180R' 1B '*r3U' 1B '*r720S' 1B '&a-12H' 1B '*r1A'"},
  };
  for (const auto& k : cases) {
    PaintJetHost host;
    host.pc.clear();
    // The source is just over half the printed width, 501 samples for 1000 dots, which stays
    // inside both the 1440-sample limit and the limit on enlargement-free reduction. Only begin
    // runs, so the port holds nothing but the set-up.
    ASSERT_EQ(host.begin(Picture::uniform(k.job.output_width / 2 + 1, 1, 0, 0, 0), k.job), 1) << k.what;
    EXPECT_EQ(first_difference(host.pc.sent(), hex(k.expected)), "") << k.what;
  }
}

TEST(PaintJetLines, TransfersPerPrintedLine) {
  struct Case {
    const char* what;
    Picture picture;
    Job job;
    std::string expected;  // after the set-up
  };
  // Each transfer carries its own byte count, the dots rounded up to whole bytes: 16 dots make 2
  // bytes, and 3 dots make one byte, E0, with its five low bits blank. Black and white sends one W
  // transfer per row; full colour sends V, V, W.
  const Case cases[] = {
      {"black and white: one row, black dots", Picture::uniform(8, 2, 0, 0, 0),
       {.output_width = 16, .output_height = 2, .color = 1},
       "1B '*b2W' FF FF  1B '*b2W' FF FF"},
      {"full colour: planes 0 and 1 as V, plane 2 as W, light as dots", Picture::uniform(8, 1, 255, 0, 255),
       {.output_width = 16, .output_height = 1, .color = 0},
       "1B '*b2V' FF FF  1B '*b2V' 00 00  1B '*b2W' FF FF"},
      {"full colour keeps light, lifted by half the curve: grey 128 is level 25 in each plane's phase",
       Picture::uniform(8, 1, 128, 128, 128),
       {.output_width = 8, .output_height = 1, .color = 0, .dither = 0},
       "1B '*b1V' EF  1B '*b1V' C7  1B '*b1W' FB"},
      {"one source line printed twice", Picture::uniform(3, 1, 255, 255, 255),
       {.output_width = 3, .output_height = 2, .color = 0, .dither = 0},
       "1B '*b1V' E0 1B '*b1V' E0 1B '*b1W' E0  1B '*b1V' E0 1B '*b1V' E0 1B '*b1W' E0"},
      {"diffusion, black and white: density 128", Picture::uniform(16, 4, 64, 64, 64),
       {.output_width = 16, .output_height = 4, .color = 1, .dither = 1},
       "1B '*b2W' 00 00  1B '*b2W' 36 DA  1B '*b2W' 49 26  1B '*b2W' 5B 69"},
  };
  // A new host for each case keeps diffusion errors and screen positions of one case out of the
  // next.
  for (const auto& k : cases) {
    PaintJetHost host;
    const Bytes sent = host.print(k.picture, k.job);
    // Appending the end commands makes the comparison cover the whole remainder, so a surplus row
    // would show up.
    EXPECT_EQ(first_difference(after_setup(sent), hex(k.expected + " " + kEndJob)), "") << k.what;
  }
}

TEST(PaintJetLines, NewsprintCarriesTheBytePositionFromLineToLine) {
  // Grey 128 is level 11 in black and white. Plane 0 starts at row 2, byte position 2; the second
  // line (row 3) goes on from the byte position the first one reached.
  struct Case {
    int dots;
    std::string first, second_begins;
  };
  // The screen pattern repeats every three bytes. Twelve whole bytes bring the position back to
  // where it began, while thirteen leave it one further, which turns 18 61 86 into 61 86 18. With
  // 100 dots the thirteenth byte holds only four dots, so 82 is cut to 80 and the position does
  // not advance.
  const Case cases[] = {
      {96, "82 08 20 82 08 20 82 08 20 82 08 20", "18 61 86"},      // 12 bytes: back at position 2
      {104, "82 08 20 82 08 20 82 08 20 82 08 20 82", "61 86 18"},  // 13 bytes: one position on
      {100, "82 08 20 82 08 20 82 08 20 82 08 20 80", "18 61 86"},  // a partial byte does not move it
  };
  for (const auto& k : cases) {
    PaintJetHost host;
    const Bytes sent = after_setup(host.print(Picture::uniform(k.dots, 2, 128, 128, 128),
                                              {.output_width = k.dots, .output_height = 2, .color = 1, .dither = 0}));
    const std::string header = "1B '*b" + std::to_string((k.dots + 7) / 8) + "W' ";
    const Bytes first = hex(header + k.first);
    const Bytes second = hex(header + k.second_begins);
    // Guards the slices below, which would otherwise run past the end of a short stream.
    ASSERT_GE(sent.size(), 2 * first.size());
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + static_cast<long>(first.size())), first) << k.dots;
    EXPECT_EQ(Bytes(sent.begin() + static_cast<long>(first.size()),
                    sent.begin() + static_cast<long>(first.size() + second.size())),
              second)
        << k.dots;
  }
}

TEST(PaintJetAbort, EscCutsTheCallShortAndEndJobStillLeavesRasterMode) {
  const Picture p = Picture::mixed(24, 5);
  const Job j{.output_width = 40, .output_height = 5, .color = 0, .dither = 1};
  PaintJetHost reference;
  // An uninterrupted run of the same job supplies the expected bytes; each aborted run must equal
  // a prefix of it.
  const Bytes whole = reference.print(p, j);
  const std::size_t setup = whole.size() - after_setup(whole).size();
  struct Case {
    const char* what;
    std::size_t esc_after;
    std::int16_t begin_result;
  };
  // Seven bytes are exactly ESC *t180R, the first set-up command, so that Esc arrives while
  // BeginJob is still sending and makes it return 0. The later two let BeginJob succeed and stop a
  // PutLine instead.
  const Case cases[] = {
      {"during the set-up", 7, 0},
      {"inside a row transfer", setup + 30, 1},
      {"at the start of the third row", setup + 2 * 3 * (6 + 5), 1},
  };
  for (const auto& k : cases) {
    PaintJetHost host;
    Bytes captured;
    EscAfterPrinter printer(host.pc.machine, captured, k.esc_after);
    host.pc.port.attach(&printer);
    EXPECT_EQ(host.begin(p, j), k.begin_result) << k.what;
    if (k.begin_result) {
      int line = 0;
      while (line < p.height && host.put_line(p.lines[static_cast<std::size_t>(line)]) == 1) ++line;
      EXPECT_LT(line, p.height) << k.what << ": a PutLine returned 0";
    }
    EXPECT_EQ(captured, Bytes(whole.begin(), whole.begin() + static_cast<long>(k.esc_after))) << k.what;
    // Emptied so that the next comparison sees only what EndJob sends.
    captured.clear();
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1) << k.what;
    EXPECT_EQ(captured, hex(kEndJob)) << k.what;
  }

  // EndJob can itself be interrupted: after two bytes it returns 0 and sends no more.
  PaintJetHost host;
  Bytes captured;
  EscAfterPrinter printer(host.pc.machine, captured, 2);
  host.pc.port.attach(&printer);
  EXPECT_EQ(host.call(DriverFunction::EndJob), 0) << "Esc inside EndJob";
  EXPECT_EQ(captured, hex("1B '*'"));
}

TEST(PaintJetBadGeometry, IsRefusedWithoutASetUp) {
  struct Case {
    const char* what;
    int source_width, output_width;
    std::int16_t bits;
  };
  // The first three cases sit one step past a limit: 1441 against 1440 twice, and 499 dots for
  // 1000 samples, where half would be 500.
  const Case cases[] = {
      {"source wider than the line buffer", 1441, 1440, 8},
      {"printed line wider than the error lines", 1000, 1441, 8},
      {"reduction beyond half size across", 1000, 499, 8},
      {"depth beyond the sample remap", 10, 20, 12},
  };
  for (const auto& k : cases) {
    PaintJetHost host;
    host.pc.clear();
    // The picture is built no wider than 1440 samples and its declared width is then overwritten,
    // so the driver is told 1441 while the line data stays at 1440.
    Picture p = Picture::uniform(std::min(k.source_width, 1440), 1, 0, 0, 0);
    p.width = k.source_width;
    EXPECT_EQ(host.begin(p, {.output_width = k.output_width, .output_height = 1, .bits = k.bits}), 0) << k.what;
    // After a refused begin, a line offered anyway must also return 0 and send nothing.
    EXPECT_EQ(host.put_line(p.lines[0]), 0) << k.what;
    EXPECT_TRUE(host.pc.sent().empty()) << k.what;
  }
}

TEST(PaintJetJobs, TwoJobsInARowOnOneLoadSendTheSameStream) {
  const Picture p = Picture::mixed(45, 9);
  for (std::int8_t color : {0, 1})
    for (std::int8_t dither : {0, 1}) {
      // Going from 45 to 61 dots and from 9 to 14 rows is no whole-number enlargement, so samples
      // and lines repeat unevenly.
      const Job j{.output_width = 61, .output_height = 14, .color = color, .dither = dither, .brightness = 40};
      PaintJetHost host;
      const Bytes first = host.print(p, j);
      ASSERT_FALSE(first.empty());
      // The second print uses the same loaded module, so anything the first job left behind, such
      // as diffusion errors, must not alter its output.
      EXPECT_EQ(first_difference(host.print(p, j), first), "") << "colour " << int(color) << " dither " << int(dither);
    }
}

TEST(PaintJetJobs, FullPageDecodesOnTheVirtualPrinter) {
  PaintJetHost host;
  const Bytes sent = host.print(Picture::mixed(1440, 1710), {.output_width = 1440, .output_height = 1710, .color = 0});
  auto printer = printers::make_paintjet_printer({.page_width = 1440, .page_height = 1710, .x_resolution = 180,
                                                  .y_resolution = 180});
  printer->write(sent.data(), sent.size());
  const printers::Page page = printer->finish();
  // The streamed message is evaluated only when the check fails, which is when error() holds a
  // value to dereference.
  EXPECT_FALSE(printer->error().has_value()) << printer->error()->message;
  EXPECT_EQ(page.width, 1440);
}
