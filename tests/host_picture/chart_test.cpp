#include <gtest/gtest.h>

#include "host/picture/read_picture.h"
#include "picture_checks.h"
#include "samples/chart.h"
#include "samples/chart_layout.h"

namespace {

// The committed chart is what the generator draws; regenerate it with make_chart if this fails.
TEST(BundledChart, MatchesTheGenerator) {
  host::Picture bundled = host::read_picture(std::string(SAMPLES_DIR) + "/chart.png");
  host::Picture drawn = chart::make_chart(chart::bundled_width, chart::bundled_height);
  EXPECT_EQ(picture_checks::max_difference(bundled, drawn), 0);
}

TEST(ChartLayout, GreyStepsRunEvenlyFromWhiteToBlack) {
  std::vector<int> steps;
  for (int i = 0; i < chart::grey_steps; ++i) steps.push_back(chart::grey_value(i));
  EXPECT_EQ(steps, (std::vector<int>{255, 230, 204, 179, 153, 128, 102, 77, 51, 26, 0}));
}

}  // namespace
