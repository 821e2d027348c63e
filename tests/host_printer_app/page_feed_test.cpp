// The page feed between PAPPL's raster callbacks and the print job: the module page is cut from
// the middle of the client's raster, and a feed the job has let go of takes pushes without
// waiting, whatever rows they skip.
#include "host/printer_app/page_feed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using host::printer_app::PageFeed;

TEST(PrinterAppFeed, ThePageIsTheRastersMiddleAndWhitePastIt) {
  // A 4 x 3 page from a 2 x 2 grey raster: the raster sits at column 1 and row 0 of the page.
  PageFeed feed(4, 3, 2, 2, 1);
  const std::vector<std::uint8_t> line = {10, 20};
  feed.push(0, line.data());
  feed.push(1, line.data());
  feed.push(2, line.data());  // past the raster's height: no line of it
  feed.finish();
  std::vector<std::uint8_t> planes(12);
  for (const bool raster_row : {true, true, false}) {
    ASSERT_TRUE(feed.pull(planes.data()));
    const std::vector<std::uint8_t> red(planes.begin(), planes.begin() + 4);
    EXPECT_EQ(red, raster_row ? std::vector<std::uint8_t>({255, 10, 20, 255}) : std::vector<std::uint8_t>(4, 255));
  }
}

TEST(PrinterAppFeed, PushesReturnOnceTheJobLetGo) {
  PageFeed feed(8, 100, 8, 100, 3, 2);
  const std::vector<std::uint8_t> line(24, 0);
  feed.push(0, line.data());
  feed.abandon();
  // Rows 1 to 49 are skipped: the white rows for them are not put, and the push returns.
  feed.push(50, line.data());
  feed.push(51, line.data());
  feed.push(0xFFFFFFFFu, line.data());
  feed.finish();
  std::vector<std::uint8_t> planes(24);
  EXPECT_FALSE(feed.pull(planes.data()));
}

}  // namespace
