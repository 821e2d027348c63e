// The options the separation modules with an output stage of their own publish reach them from
// the host: the paper of drv_s5232 with the resolution its SelectPaper publishes, and brightness
// and contrast in every one of them.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "samples/chart.h"

namespace {

const host::Picture& chart_picture() {
  static const host::Picture picture = chart::make_chart(chart::bundled_width, chart::bundled_height);
  return picture;
}

double mean_ink(const printers::Page& page) {
  return e2e::mean_over(page, chart::PixelRect{0, 0, page.width, page.height}).ink();
}

TEST(ModuleOptions, TheS5232PaperChoiceGivesItsPageAtThreeHundredDotsAcross) {
  if (!e2e::module_built("drv_s5232")) GTEST_SKIP();
  struct Case {
    const char* paper;
    int page_height;
  };
  for (const Case c : {Case{"a size", 2041}, Case{"1", 4508}}) {
    host::JobOptions options;
    options.paper = c.paper;
    options.color = "black";
    const e2e::PrintedPage printed = e2e::print_through("drv_s5232", chart_picture(), options);
    ASSERT_FALSE(printed.error) << printed.error->message;
    EXPECT_EQ(printed.page.height, c.page_height) << c.paper;
    EXPECT_EQ(printed.page.x_resolution, 300) << c.paper;
  }
}

TEST(ModuleOptions, BrightnessAndContrastReachEveryModule) {
  for (const char* module : {"drv_s5232", "drv_sep300_ascii", "drv_sep203_word"}) {
    if (!e2e::module_built(module)) continue;
    host::JobOptions plain, bright, contrasty;
    bright.brightness = 99;
    contrasty.contrast = 99;
    const double ink = mean_ink(e2e::print_through(module, chart_picture(), plain).page);
    EXPECT_LT(mean_ink(e2e::print_through(module, chart_picture(), bright).page), ink - 5) << module;
    EXPECT_NE(mean_ink(e2e::print_through(module, chart_picture(), contrasty).page), ink) << module;
  }
}

}  // namespace
