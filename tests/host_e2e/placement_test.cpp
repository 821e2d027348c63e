// What each module publishes about placing the picture is what it does: the default fit stays on
// the paper whatever the picture's shape, and --position moves the picture exactly when the
// module says it reads the positions.
#include <gtest/gtest.h>

#include <cstring>

#include "e2e_support.h"

namespace {

host::Picture grey(int width, int height, std::uint8_t light) {
  host::Picture picture(width, height);
  for (int y = 0; y < height; ++y) std::memset(picture.line(y), light, picture.line_size());
  return picture;
}

class EveryPrintingModule : public testing::TestWithParam<std::string> {};

TEST_P(EveryPrintingModule, TheDefaultFitStaysOnThePaper) {
  // Tall, square and wide pictures, so that the fit meets the page's height or its width; a tiny
  // one, which a printer that scales by whole lines per page enlarges in coarse steps.
  for (const host::Size shape : {host::Size{333, 777}, host::Size{100, 100}, host::Size{640, 480}, host::Size{997, 1403},
                                 host::Size{3, 2}}) {
    const e2e::PrintedPage printed = e2e::print_through(GetParam(), grey(shape.width, shape.height, 128), {});
    const std::string name = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    EXPECT_FALSE(printed.error) << name << ": " << printed.error->message;
    for (const auto& warning : printed.warnings) ADD_FAILURE() << name << ": at byte " << warning.offset << ": " << warning.message;
  }
}

TEST_P(EveryPrintingModule, APositionMovesThePictureOnlyWhereTheModuleSaysItReadsIt) {
  const host::Picture black = grey(64, 64, 0);
  host::JobOptions options;
  options.size = host::Size{64, 64};
  const e2e::PrintedPage chosen = e2e::print_through(GetParam(), black, options);
  options.position = host::Position{40, 30};
  const e2e::PrintedPage placed = e2e::print_through(GetParam(), black, options);
  ASSERT_FALSE(chosen.error || placed.error);
  const chart::PixelRect at_choice = e2e::dark_extent(chosen.page), at_position = e2e::dark_extent(placed.page);
  if (placed.description.layout.reads_position) {
    // Within a dot: a printer that counts in its own units may truncate the conversion.
    EXPECT_NEAR(at_position.left, 40, 1);
    EXPECT_NEAR(at_position.top, 30, 1);
  } else {
    EXPECT_EQ(at_position.left, at_choice.left) << "the module moved the picture it says it places itself";
    EXPECT_EQ(at_position.top, at_choice.top) << "the module moved the picture it says it places itself";
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryPrintingModule, testing::ValuesIn(e2e::printing_modules()),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
