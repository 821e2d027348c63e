// How the host reads the user's choices and sizes the print, on hand-made descriptions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "driver_core/printer_scaling.h"
#include "host/host_error.h"
#include "host/job/choices.h"
#include "host/job/geometry.h"

namespace {

// Checks how a choice typed as text becomes an entry, a number, a size or a position, and how
// large the print then comes out, without loading a module. The list tests each start from a fresh
// paper_group, four offered and available entries, and change their own copy, so no case affects
// another. The later tests fill a Description by hand and follow the order of a job: output_size
// picks the printed size, plan_fit the size sent, and printer_scaling what a self-scaling printer
// makes of it. A refusal is expected as a HostError.
host::ListGroup paper_group() {
  host::ListGroup g;
  g.name = "paper_sizes";
  g.published = g.selection_published = g.count_published = true;
  g.kind = 0x01;
  g.use = host::GroupUse::offered;
  g.count = 4;
  for (const char* text : {"A size - 8.5x11 inches ", "B size - 11x17 inches ", "10 inch wide roll paper ", "15 inch wide roll paper "})
    g.entries.push_back({std::string(text), true});
  return g;
}

struct EntryCase {
  const char* choice;
  int entry;  // -1: refused
};

TEST(ChooseEntry, ByIndexOrByTheStartOfTheText) {
  const host::ListGroup paper = paper_group();
  // "1" begins two of the texts but is a valid index, so it gives entry 1. "10" is past the last
  // index, 3, and falls back to the text that starts with it, entry 2. "4" is neither an index nor
  // a start. An empty choice would be the start of every text, so it is refused.
  for (const EntryCase& c : {EntryCase{"1", 1}, EntryCase{"a size", 0}, EntryCase{"B", 1}, EntryCase{"10", 2},
                             EntryCase{"15 INCH", 3}, EntryCase{"15 inch wide roll paper", 3}, EntryCase{"4", -1},
                             EntryCase{"1 ", -1}, EntryCase{"roll", -1}, EntryCase{"", -1}}) {
    if (c.entry >= 0) {
      EXPECT_EQ(host::choose_entry(paper, c.choice, "--paper"), c.entry) << '"' << c.choice << '"';
    } else {
      EXPECT_THROW(host::choose_entry(paper, c.choice, "--paper"), host::HostError) << '"' << c.choice << '"';
    }
  }
}

TEST(ChooseEntry, OnlyEntriesTheKindMarks) {
  host::ListGroup colours = paper_group();
  colours.kind = 0x0D;  // offered, entries 0 and 1 available
  colours.entries[2].available = colours.entries[3].available = false;
  EXPECT_EQ(host::choose_entry(colours, "b size", "--color"), 1);
  EXPECT_THROW(host::choose_entry(colours, "2", "--color"), host::HostError);
  EXPECT_THROW(host::choose_entry(colours, "10 inch", "--color"), host::HostError);

}

// A group the module publishes without offering a choice prints in its selection: that entry is
// taken, by index or by the start of its text; any other is refused with the one entry named. A
// group the module keeps hidden offers nothing.
TEST(ChooseEntry, AFixedGroupTakesTheEntryItPrintsIn) {
  host::ListGroup fixed = paper_group();
  fixed.use = host::GroupUse::fixed;
  fixed.selection = 1;
  for (const EntryCase& c : {EntryCase{"1", 1}, EntryCase{"b size", 1}, EntryCase{"B SIZE - 11x17 inches", 1},
                             EntryCase{"0", -1}, EntryCase{"a size", -1}, EntryCase{"7", -1}, EntryCase{"", -1}}) {
    if (c.entry >= 0) {
      EXPECT_EQ(host::choose_entry(fixed, c.choice, "--paper"), c.entry) << '"' << c.choice << '"';
      continue;
    }
    try {
      host::choose_entry(fixed, c.choice, "--paper");
      ADD_FAILURE() << '"' << c.choice << "\" taken";
    } catch (const host::HostError& e) {
      EXPECT_NE(std::string(e.what()).find("prints only in entry 1 \"B size - 11x17 inches\""), std::string::npos) << e.what();
    }
  }
  fixed.use = host::GroupUse::hidden;
  EXPECT_THROW(host::choose_entry(fixed, "1", "--paper"), host::HostError) << "a hidden group";
  fixed.use = host::GroupUse::fixed;
  fixed.published = false;
  EXPECT_THROW(host::choose_entry(fixed, "1", "--paper"), host::HostError) << "a group not published";
}

TEST(ChooseEntry, AnAmbiguousStartIsRefused) {
  host::ListGroup dither = paper_group();
  dither.entries[0].text = "Newsprint dither";
  dither.entries[1].text = "Newsprint dither, fine";
  EXPECT_EQ(host::choose_entry(dither, "newsprint dither", "--dither"), 0);  // the whole text wins
  // "news" starts both texts and is the whole of neither, so it is refused instead of falling to
  // the first match.
  EXPECT_THROW(host::choose_entry(dither, "news", "--dither"), host::HostError);
}

TEST(CheckNumber, WithinThePublishedRange) {
  host::NumberGroup contrast;
  contrast.name = "contrast";
  contrast.published = true;
  contrast.use = host::GroupUse::offered;
  contrast.maximum = 99;
  // The maximum itself is allowed: 99 passes and 100 does not.
  EXPECT_EQ(host::check_number(contrast, 99, "--contrast"), 99);
  EXPECT_THROW(host::check_number(contrast, 100, "--contrast"), host::HostError);
  EXPECT_THROW(host::check_number(contrast, -1, "--contrast"), host::HostError);
  // 0 is neither negative nor above the maximum, so here the hidden use is what has to refuse it.
  contrast.use = host::GroupUse::hidden;
  EXPECT_THROW(host::check_number(contrast, 0, "--contrast"), host::HostError);
}

struct FitCase {
  host::Size picture, page, fitted;
};

TEST(FitToPage, LargestSizeWithTheSameShape) {
  // The side that fills up first sets the scale and the other is rounded: 1365 x 1350 / 1024 =
  // 1799.6 gives 1800. For 3000 x 1 the height would be 0.45 and round to nothing, so it is held
  // at 1.
  for (const FitCase& c : {FitCase{{1024, 1365}, {1350, 1800}, {1350, 1800}}, FitCase{{1000, 500}, {1350, 1800}, {1350, 675}},
                           FitCase{{500, 1000}, {1350, 1800}, {900, 1800}}, FitCase{{1, 1}, {1440, 1710}, {1440, 1440}},
                           FitCase{{3000, 1}, {1350, 1800}, {1350, 1}}}) {
    const host::Size fitted = host::fit_to_page(c.picture, c.page);
    EXPECT_EQ(fitted.width, c.fitted.width) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(fitted.height, c.fitted.height) << c.picture.width << "x" << c.picture.height;
  }
}

// `output` is the printed size and `buffer` the longest line in samples; `resample` and `size` are
// the expected plan. Without a last value, a row lets the module reduce to half.
struct PlanCase {
  host::Size picture, output;
  int buffer;
  bool resample;
  host::Size size;
  int max_reduction = 2;
};

TEST(PlanFit, TheHostReducesWhatTheModuleCannotTake) {
  // Once the host resamples, each side becomes the smaller of picture and output, and the width
  // also stays within the buffer. In the second row 1000 lines for 675 are less than twice as
  // many, yet they come down to 675 because the width forced a resample. In the third row 800
  // exceeds 2 x 300, so the width drops to 300, while the 600 lines, to be enlarged to 1000, stay.
  for (const PlanCase& c : {
           PlanCase{{1024, 1365}, {1350, 1800}, 1024, false, {1024, 1365}},  // fits as it is
           PlanCase{{2000, 1000}, {1350, 675}, 1024, true, {1024, 675}},     // wider than the buffer
           PlanCase{{800, 600}, {300, 1000}, 1024, true, {300, 600}},       // more than twice as wide as printed
           PlanCase{{800, 601}, {800, 300}, 1024, true, {800, 300}},        // more than twice as tall as printed
           PlanCase{{800, 600}, {400, 300}, 1024, false, {800, 600}},       // exactly twice: the module reduces
           PlanCase{{800, 600}, {799, 600}, 1024, true, {799, 600}, 1},     // a module that only enlarges
           PlanCase{{800, 600}, {800, 599}, 1024, true, {800, 599}, 1},
           PlanCase{{800, 600}, {800, 600}, 1024, false, {800, 600}, 1},
       }) {
    const host::FitPlan plan = host::plan_fit(c.picture, c.output, c.buffer, c.max_reduction);
    EXPECT_EQ(plan.resample, c.resample) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(plan.size.width, c.size.width) << c.picture.width << "x" << c.picture.height;
    EXPECT_EQ(plan.size.height, c.size.height) << c.picture.width << "x" << c.picture.height;
    // A reason is given exactly when the host resamples.
    EXPECT_EQ(plan.reason.empty(), !c.resample);
  }
}

TEST(ParseGeometry, SizesAndPositions) {
  EXPECT_EQ(host::parse_size("1350x1800").width, 1350);
  EXPECT_EQ(host::parse_size("10X20").height, 20);
  EXPECT_EQ(host::parse_position("0,7").y, 7);
  // "0x10" is refused as a size, and so is a negative width, whereas parse_position below lets a
  // minus sign through.
  for (const char* bad : {"", "x", "10x", "0x10", "-5x10", "10x10x", "ten x 10"}) EXPECT_THROW(host::parse_size(bad), host::HostError) << bad;
  EXPECT_EQ(host::parse_position("-1,0").x, -1) << "the module's range is checked with the module";
  for (const char* bad : {"", "1", "1,", "1;2"}) EXPECT_THROW(host::parse_position(bad), host::HostError) << bad;
  EXPECT_EQ(host::parse_number("--contrast", "-5"), -5) << "the module's range is checked with the module";
  // The whole text has to be a decimal number, so a trailing blank is refused. The last value
  // exceeds 2147483647, the largest 32-bit int, and must not wrap into some other number.
  for (const char* bad : {"", "abc", "1.5", "5 ", "0x10", "99999999999"})
    EXPECT_THROW(host::parse_number("--contrast", bad), host::HostError) << bad;
}

TEST(OutputPosition, WithinWhatTheModuleCanSendAndOnThePage) {
  host::Description d;
  d.module = "drv_test";
  d.page_width = 20000;
  d.page_height = 20000;
  d.position_limit = 9999;
  d.layout.reads_position = true;
  host::JobOptions options;
  struct Case {
    host::Position position;
    const char* refusal;  // part of the message; nullptr: taken
  };
  for (const Case& c : {Case{{0, 0}, nullptr}, Case{{9999, 9999}, nullptr}, Case{{-1, 0}, "from 0 to 9999"},
                        Case{{0, -5}, "from 0 to 9999"}, Case{{10000, 0}, "from 0 to 9999"},
                        Case{{15000, 0}, "from 0 to 9999"}, Case{{9999, 0}, nullptr}}) {
    options.position = c.position;
    try {
      const host::Position p = host::output_position(d, options, {100, 100});
      EXPECT_EQ(c.refusal, nullptr) << c.position.x << "," << c.position.y;
      EXPECT_EQ(p.x, c.position.x);
    } catch (const host::HostError& e) {
      ASSERT_NE(c.refusal, nullptr) << c.position.x << "," << c.position.y << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }
  options.position = host::Position{19950, 0};
  d.position_limit = 32767;
  EXPECT_THROW(host::output_position(d, options, {100, 100}), host::HostError) << "off the page";
}

// The picture runs off the page when what the module sends there does: the output size and the
// dot and line its walks may add. The message names the largest size that fits at the position.
TEST(OutputPosition, CountsTheExtraDotAndLineTheModuleSends) {
  host::Description d;
  d.module = "drv_test";
  d.page_width = 1000;
  d.page_height = 800;
  d.layout = {.reads_position = true, .extra_dots = 1, .extra_lines = 1};
  host::JobOptions options;
  options.position = host::Position{100, 50};
  EXPECT_EQ(host::output_position(d, options, {899, 749}).x, 100);
  for (const host::Size output : {host::Size{900, 749}, host::Size{899, 750}}) {
    try {
      host::output_position(d, options, output);
      ADD_FAILURE() << output.width << "x" << output.height << " taken";
    } catch (const host::HostError& e) {
      EXPECT_NE(std::string(e.what()).find("the largest that fits there is 899x749"), std::string::npos) << e.what();
    }
  }
}

// A module that places the picture itself never reads the position, so no position refuses the
// job: the block gets what the module published.
TEST(OutputPosition, NoPositionRefusesAModuleThatPlacesThePictureItself) {
  host::Description d;
  d.module = "drv_test";
  d.page_width = d.page_height = 1000;
  d.position_limit = 9999;
  d.x_position = d.y_position = -32000;
  host::JobOptions options;
  for (const host::Position p : {host::Position{10, 10}, host::Position{999, 0}, host::Position{-5, 0}, host::Position{10000, 2147483647}}) {
    options.position = p;
    const host::Position passed = host::output_position(d, options, {1000, 1000});
    EXPECT_EQ(passed.x, -32000) << p.x << "," << p.y;
    EXPECT_EQ(passed.y, -32000) << p.x << "," << p.y;
  }
}

struct SizeCase {
  const char* name;
  driver::PageLayout layout;
  std::optional<host::Position> position;
  host::Size largest;
};

// A size the user gives is checked against what the module sends for it, as the default fit is:
// the largest size the refusal names is taken, and one dot or line more is refused.
TEST(OutputSize, AGivenSizeLeavesRoomForWhatTheModuleSendsPastIt) {
  host::Description d;
  d.module = "drv_test";
  d.page_width = 1000;
  d.page_height = 800;
  d.x_resolution = d.y_resolution = 100;
  for (const SizeCase& c : {
           SizeCase{"no extra", {}, std::nullopt, {1000, 800}},
           SizeCase{"an extra line", {.extra_lines = 1}, std::nullopt, {1000, 799}},
           SizeCase{"an extra dot and line", {.extra_dots = 1, .extra_lines = 1}, std::nullopt, {999, 799}},
           SizeCase{"a position it reads", {.reads_position = true, .extra_lines = 1}, host::Position{100, 40}, {900, 759}},
           SizeCase{"a position it does not read", {.extra_lines = 1}, host::Position{100, 40}, {1000, 799}},
       }) {
    d.layout = c.layout;
    host::JobOptions options;
    options.position = c.position;
    options.size = c.largest;
    const host::Size out = host::output_size(d, options, {500, 500});
    EXPECT_EQ(out.width, c.largest.width) << c.name;
    EXPECT_EQ(out.height, c.largest.height) << c.name;
    EXPECT_NO_THROW(host::output_position(d, options, out)) << c.name;
    for (const host::Size more : {host::Size{c.largest.width + 1, c.largest.height}, host::Size{c.largest.width, c.largest.height + 1}}) {
      options.size = more;
      try {
        host::output_position(d, options, host::output_size(d, options, {500, 500}));
        ADD_FAILURE() << c.name << ": " << more.width << "x" << more.height << " taken";
      } catch (const host::HostError& e) {
        const std::string largest = std::to_string(c.largest.width) + "x" + std::to_string(c.largest.height);
        EXPECT_NE(std::string(e.what()).find("fits" + std::string(c.position && c.layout.reads_position ? " there" : "") + " is " + largest),
                  std::string::npos) << c.name << ": " << e.what();
      }
    }
  }
}

// Without --size, a module that reads the position gets the default fit to the room left after
// it, and the job goes ahead.
TEST(OutputSize, TheDefaultFitsTheRoomAfterThePosition) {
  host::Description d;
  d.module = "drv_test";
  d.page_width = 1440;
  d.page_height = 1710;
  d.x_resolution = d.y_resolution = 180;
  d.layout = {.reads_position = true, .extra_lines = 1};
  host::JobOptions options;
  options.position = host::Position{100, 100};
  const host::Size out = host::output_size(d, options, {1024, 1365});
  EXPECT_EQ(out.width, 1207);
  EXPECT_EQ(out.height, 1609);
  EXPECT_NO_THROW(host::output_position(d, options, out));
  d.layout.reads_position = false;
  const host::Size ignored = host::output_size(d, options, {1024, 1365});
  EXPECT_EQ(ignored.height, 1709) << "a position the module does not read leaves the whole page";
}

}  // namespace

// The default size keeps the picture's proportions on paper, also where the printer's dots are
// not square: a 120 x 72 dpi page takes five dots across for every three down.
TEST(OutputSize, KeepsTheProportionsOnPaperWhateverTheDotsShape) {
  host::Description d;
  d.module = "drv_test";
  d.page_width = 960;
  d.page_height = 720;
  struct Case {
    int x_resolution, y_resolution;
    host::Size picture, expected;
  };
  // The first page is 8 by 10 inches. At the full 10 inches of height the picture is 7.50 inches
  // wide, 900 dots at 120 dpi. The last case fills the 8 inches of width and needs 0.027 inch of
  // height, 1.92 lines at 72 dpi, rounded to 2.
  for (const Case& c : {Case{120, 72, {1024, 1365}, {900, 720}}, Case{120, 120, {1024, 1365}, {540, 720}},
                        Case{72, 120, {1000, 1000}, {432, 720}}, Case{120, 72, {3000, 10}, {960, 2}}}) {
    d.x_resolution = c.x_resolution;
    d.y_resolution = c.y_resolution;
    const host::Size out = host::output_size(d, {}, c.picture);
    EXPECT_EQ(out.width, c.expected.width) << c.x_resolution << "x" << c.y_resolution << " dpi";
    EXPECT_EQ(out.height, c.expected.height) << c.x_resolution << "x" << c.y_resolution << " dpi";
  }
}

// Where the printer scales the picture itself from whole lines per page and a pixel shape in
// 1/32, the default size prints whole on the page and keeps the picture's proportions; where the
// host shrinks the fit for it, no more than whole lines need: one line fewer would print past the page.
TEST(OutputSize, APrinterThatScalesThePictureItselfPrintsTheDefaultWhole) {
  host::Description d;
  d.module = "drv_test";
  d.page_width = 1130;
  d.page_height = 1154;
  d.x_resolution = d.y_resolution = 139;
  d.line_buffer_samples = 1024;
  d.layout.shape_steps = 32;
  struct Case {
    const char* name;
    host::Size picture;
  };
  for (const Case& c : {Case{"square", {100, 100}}, Case{"landscape", {640, 480}}, Case{"one pixel", {1, 1}},
                        Case{"tiny", {3, 2}}, Case{"tall", {333, 777}}, Case{"tall, near the buffer", {997, 1403}},
                        Case{"page-sized", {1024, 1045}}, Case{"wider than the buffer", {1100, 300}}}) {
    const host::Size out = host::output_size(d, {}, c.picture);
    const host::Size source = host::plan_fit(c.picture, out, d.line_buffer_samples, d.max_reduction).size;
    const auto w = [](int v) { return static_cast<std::int16_t>(v); };
    const driver::PrinterScaling s =
        driver::printer_scaling({w(source.width), w(source.height), w(out.width), w(out.height)}, w(d.page_height), 32);
    const auto whole = [&](driver::PrinterScaling t) {
      return driver::prints_within(w(source.width), w(source.height), t, w(d.page_width), w(d.page_height), 32);
    };
    const std::string shown = std::string(c.name) + ": " + std::to_string(out.width) + "x" + std::to_string(out.height) +
                              ", lines per page " + std::to_string(s.lines_per_page) + ", shape " + std::to_string(s.shape);
    EXPECT_TRUE(whole(s)) << shown;
    const host::Size plain = host::fit_to_page(c.picture, {d.page_width, d.page_height});
    if (out.width != plain.width || out.height != plain.height) {
      EXPECT_FALSE(whole({static_cast<std::int16_t>(s.lines_per_page - 1), s.shape})) << shown << ": shrunk more than it need be";
    }
    const double printed_aspect = source.width * (s.shape / 32.0) / source.height;
    const double picture_aspect = static_cast<double>(c.picture.width) / c.picture.height;
    EXPECT_NEAR(printed_aspect / picture_aspect, 1.0, 0.02) << shown;
  }
}
