/*
 * Checks how ink dots and light samples collect on an InkPage and what picture comes out. Ink goes
 * on through put and light through put_light, and both report dots lost past the right edge,
 * growth of the page and rows off the paper; render then combines the two into a Page. The two put
 * calls take the row before the column, while has_dot and colour_at take the column first. The
 * last test runs a whole virtual printer to see when separate ink planes come with the page.
 */
#include "printers/ink_page.h"

#include <gtest/gtest.h>

#include <vector>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

struct InkMix {
  std::vector<Ink> inks;
  const char* colour;
};

TEST(InkPage, InksCompositeSubtractivelyOnWhite) {
  const InkMix mixes[] = {
      {{}, white},
      {{Ink::cyan}, cyan},
      {{Ink::magenta}, magenta},
      {{Ink::yellow}, yellow},
      {{Ink::magenta, Ink::yellow}, red},
      {{Ink::cyan, Ink::yellow}, green},
      {{Ink::cyan, Ink::magenta}, blue},
      {{Ink::cyan, Ink::magenta, Ink::yellow}, black},
      {{Ink::black}, black},
      {{Ink::black, Ink::yellow}, black},
  };
  // The arguments are the width, the starting height and the greatest height. Each mix gets a
  // column of its own, so the width must be at least the number of mixes.
  InkPage page(16, 1, 1);
  const std::uint8_t dot = 0x80;
  for (int x = 0; x < static_cast<int>(std::size(mixes)); ++x)
    for (Ink ink : mixes[x].inks) page.put(ink, 0, x, DotRun{&dot, 1});
  const Page picture = page.render(300, 300);
  for (int x = 0; x < static_cast<int>(std::size(mixes)); ++x) EXPECT_EQ(colour_at(picture, x, 0), mixes[x].colour) << x;
}

// The dot-matrix tests have a different struct of this name; the unnamed namespaces keep the two
// apart.
struct Placement {
  int x;
  std::vector<std::uint8_t> bytes;
  std::size_t dot_count;
  BitOrder order;
  bool inverted;
  std::vector<int> dots;  // columns expected to carry ink on a 20-dot row
  bool past_right_edge;
};

TEST(InkPage, RunsLandAtAnyColumnInEitherBitOrder) {
  // A run counts as past the right edge only when an inked dot is lost. From column 16 the byte F0
  // inks 16 to 19 and loses four blanks, which is no loss, while 01 would ink column 23 and is
  // reported. The dot count limits what is read, so FF with a count of 3 gives three dots.
  // Inverted, 7F reads as 80 and inks its first dot alone.
  const Placement cases[] = {
      {0, {0x81}, 8, BitOrder::msb_first, false, {0, 7}, false},
      {3, {0x81}, 8, BitOrder::msb_first, false, {3, 10}, false},
      {5, {0xC0, 0x02}, 16, BitOrder::msb_first, false, {5, 6, 19}, false},
      {0, {0x01}, 8, BitOrder::lsb_first, false, {0}, false},
      {2, {0x06}, 8, BitOrder::lsb_first, false, {3, 4}, false},
      {0, {0xFF}, 3, BitOrder::msb_first, false, {0, 1, 2}, false},
      {4, {0x7F}, 4, BitOrder::msb_first, true, {4}, false},
      {16, {0x01}, 8, BitOrder::msb_first, false, {}, true},
      {16, {0xF0}, 8, BitOrder::msb_first, false, {16, 17, 18, 19}, false},
      {18, {0xE0}, 8, BitOrder::msb_first, false, {18, 19}, true},
      {25, {0x80}, 8, BitOrder::msb_first, false, {}, true},
  };
  for (const Placement& c : cases) {
    InkPage page(20, 1, 1);
    const PutResult r = page.put(Ink::cyan, 0, c.x, DotRun{c.bytes.data(), c.dot_count, c.order, c.inverted});
    std::vector<int> dots;
    for (int x = 0; x < 20; ++x)
      if (page.has_dot(Ink::cyan, x, 0)) dots.push_back(x);
    EXPECT_EQ(dots, c.dots) << "x " << c.x;
    EXPECT_EQ(r.past_right_edge, c.past_right_edge) << "x " << c.x;
  }
}

TEST(InkPage, GrowsForDotsPastTheEndUpToItsLimit) {
  InkPage page(8, 2, 4);
  const std::uint8_t none = 0x00, dot = 0x10;
  // Row 9 is far past the limit of 4 rows, but a run without ink neither grows the page nor counts
  // as off the paper.
  EXPECT_FALSE(page.put(Ink::black, 9, 0, DotRun{&none, 8}).off_paper) << "blank rows cost nothing";
  EXPECT_EQ(page.height(), 2);
  const PutResult grew = page.put(Ink::black, 2, 0, DotRun{&dot, 8});
  EXPECT_TRUE(grew.grew);
  EXPECT_EQ(page.height(), 3);
  EXPECT_TRUE(page.has_dot(Ink::black, 3, 2));
  // Rows count from 0, so row 4 would be the fifth. The refused dot must leave the height at 3.
  EXPECT_TRUE(page.put(Ink::black, 4, 0, DotRun{&dot, 8}).off_paper);
  EXPECT_EQ(page.height(), 3);
  EXPECT_EQ(page.render(1, 1).height, 3);
}

TEST(InkPage, LightSamplesLandAsTheyComeInkPrintsOverThemAndThePageGrowsForThem) {
  InkPage page(4, 1, 3);
  const std::uint8_t planar[] = {10, 20, 30, 40, 50, 60};   // red 10 20, green 30 40, blue 50 60
  const std::uint8_t interleaved[] = {1, 2, 3, 4, 5, 6};    // (1,2,3) and (4,5,6)
  const std::uint8_t grey = 128;
  // A light run has one pointer for each colour, a pixel count and the step from one sample to the
  // next. Step 1 reads separate planes, so the first pixel is (10,30,50); step 3 reads interleaved
  // triples; step 0 repeats one sample, here as grey. The grey run of two pixels from column 3 of
  // a 4-dot row keeps its first and loses its second.
  EXPECT_FALSE(page.put_light(0, 1, LightRun{planar, planar + 2, planar + 4, 2, 1}).past_right_edge);
  const PutResult grew = page.put_light(1, 0, LightRun{interleaved, interleaved + 1, interleaved + 2, 2, 3});
  EXPECT_TRUE(grew.grew);
  EXPECT_TRUE(page.put_light(1, 3, LightRun{&grey, &grey, &grey, 2, 0}).past_right_edge);
  EXPECT_TRUE(page.put_light(3, 0, LightRun{&grey, &grey, &grey, 1, 0}).off_paper);
  const std::uint8_t dot = 0x80;
  page.put(Ink::black, 0, 2, DotRun{&dot, 1});
  const Page picture = page.render(160, 160);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(colour_at(picture, 0, 0), white);
  EXPECT_EQ(colour_at(picture, 1, 0), "10,30,50");
  EXPECT_EQ(colour_at(picture, 2, 0), black) << "an ink dot prints over the light";
  EXPECT_EQ(colour_at(picture, 0, 1), "1,2,3");
  EXPECT_EQ(colour_at(picture, 1, 1), "4,5,6");
  EXPECT_EQ(colour_at(picture, 3, 1), "128,128,128");
}

TEST(InkPage, GivesEachInkThatHasADotAloneInPrintingOrder) {
  InkPage page(10, 3, 3);
  const std::uint8_t all = 0xFF;
  const std::uint8_t dot = 0x80;
  page.put(Ink::black, 0, 0, DotRun{&dot, 1});
  page.put(Ink::cyan, 1, 3, DotRun{&all, 8});  // runs past the 10-dot row: two dots dropped
  page.put(Ink::yellow, 2, 9, DotRun{&dot, 1});
  // The dots were put black, cyan, yellow, so the order of the planes below does not come from the
  // order of the calls.
  const std::vector<InkPlane> planes = page.ink_planes();
  ASSERT_EQ(planes.size(), 3u);  // no magenta dot, no magenta plane
  EXPECT_EQ(planes[0].name, "yellow");
  EXPECT_EQ(planes[1].name, "cyan");
  EXPECT_EQ(planes[2].name, "black");
  for (const InkPlane& plane : planes) {
    EXPECT_EQ(plane.bits, 1);
    EXPECT_EQ(plane.data.size(), 2u * 3u);
  }
  const Page picture = page.render(300, 300);
  // Each plane holds exactly the dots of its ink, and together the planes hold every inked dot.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) {
      bool any = false;
      for (const InkPlane& plane : planes) {
        // Black can stand for the remaining case because the three names were checked above.
        const Ink ink = plane.name == "yellow" ? Ink::yellow : plane.name == "cyan" ? Ink::cyan : Ink::black;
        EXPECT_EQ(plane.coverage(10, x, y) == 255, page.has_dot(ink, x, y)) << plane.name << " " << x << "," << y;
        any = any || plane.coverage(10, x, y) != 0;
      }
      EXPECT_EQ(any, colour_at(picture, x, y) != std::string(white)) << x << "," << y;
    }
  // A row of 10 dots takes two bytes, so row 1 starts at data[2]. The leftmost dot is the top bit,
  // which makes dots 3 to 7 the low five bits.
  EXPECT_EQ(planes[1].data[2], 0x1F);  // row 1: dots 3 to 7 of the first byte
  EXPECT_EQ(planes[1].data[3], 0xC0);  // and dots 8 and 9, nothing past the edge
}

TEST(InkPage, APageHasPlanesOnlyWhenTheSetupAsksForThem) {
  // One pass of black ink, one line, its first dot inked.
  const std::vector<std::uint8_t> stream = bytes_of("11 1B 4B 01 00 80 0A 1B 35");
  for (const bool keep : {false, true}) {
    PageSetup setup{.page_width = 64, .page_height = 8, .x_resolution = 300, .y_resolution = 300, .pass_count = 1};
    setup.keep_planes = keep;
    auto printer = make_virtual_printer("drv_sep300_4paper", setup);
    // Asserted because the printer is dereferenced in the next line.
    ASSERT_NE(printer, nullptr);
    const Page page = print(*printer, stream);
    ASSERT_FALSE(printer->error()) << describe(*printer->error());
    EXPECT_EQ(colour_at(page, 0, 0), black);
    // The picture has already been checked for both settings, so leaving the planes out must not
    // change what is printed.
    if (!keep) {
      EXPECT_TRUE(page.planes.empty());
      continue;
    }
    ASSERT_EQ(page.planes.size(), 1u);
    EXPECT_EQ(page.planes[0].name, "black");
    EXPECT_EQ(page.planes[0].coverage(page.width, 0, 0), 255);
    EXPECT_EQ(page.planes[0].coverage(page.width, 1, 0), 0);
  }
}

}  // namespace
}  // namespace printers
