// What each module publishes about placing the picture is what it does: the default fit stays on
// the paper whatever the picture's shape, and --position moves the picture exactly when the
// module says it reads the positions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "e2e_support.h"
#include "host/host_error.h"
#include "host/job/card_session.h"
#include "host/job/module_session.h"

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

// The largest size a refused --size names, read from the refusal; the size itself when taken.
host::Size largest_named(const std::string& module, const host::Picture& picture, host::Size wanted) {
  host::JobOptions options;
  options.size = wanted;
  try {
    e2e::print_through(module, picture, options);
    return wanted;
  } catch (const host::HostError& e) {
    const std::string message = e.what();
    const std::size_t at = message.find("the largest size that fits is ");
    host::Size named{};
    if (at == std::string::npos ||
        std::sscanf(message.c_str() + at + 30, "%dx%d", &named.width, &named.height) != 2)
      ADD_FAILURE() << "the refusal names no largest size: " << message;
    return named;
  }
}

// A --size is checked against what the module sends for it, the extra dot and line of its walks
// and what a printer that scales the picture itself makes of it: the largest size the refusal of
// the page's own size names prints on the paper, and one dot or line more is refused.
TEST_P(EveryPrintingModule, TheLargestSizeNamedPrintsAndOneMoreIsRefused) {
  const host::Picture picture = grey(333, 444, 128);
  host::ModuleSession session(GetParam(), host::prints_through_card(GetParam())
                                              ? host::card_session_setup(e2e::card_drive_c(1, 0x2A8, 10, 5))
                                              : host::SessionSetup{});
  const host::Description described = host::describe_module(session);
  const host::Size largest = largest_named(GetParam(), picture, {described.page_width, described.page_height});
  ASSERT_GE(largest.width, 1);
  ASSERT_GE(largest.height, 1);
  host::JobOptions options;
  options.size = largest;
  const e2e::PrintedPage printed = e2e::print_through(GetParam(), picture, options);
  EXPECT_FALSE(printed.error) << printed.error->message;
  for (const auto& warning : printed.warnings)
    ADD_FAILURE() << largest.width << "x" << largest.height << ": at byte " << warning.offset << ": " << warning.message;
  for (const host::Size more : {host::Size{largest.width + 1, largest.height}, host::Size{largest.width, largest.height + 1}}) {
    options.size = more;
    EXPECT_THROW(e2e::print_through(GetParam(), picture, options), host::HostError) << more.width << "x" << more.height;
  }
}

// A position never makes the default fit fail: a module that reads it gets the fit to the room
// left after it, one that places the picture itself is not affected by it.
TEST_P(EveryPrintingModule, APositionLeavesTheDefaultFitOnThePaper) {
  host::ModuleSession session(GetParam(), host::prints_through_card(GetParam())
                                              ? host::card_session_setup(e2e::card_drive_c(1, 0x2A8, 10, 5))
                                              : host::SessionSetup{});
  const host::Description described = host::describe_module(session);
  host::JobOptions options;
  options.position = host::Position{described.page_width / 4, described.page_height / 5};
  for (const host::Size shape : {host::Size{333, 777}, host::Size{640, 480}}) {
    const e2e::PrintedPage printed = e2e::print_through(GetParam(), grey(shape.width, shape.height, 0), options);
    const std::string name = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    EXPECT_FALSE(printed.error) << name << ": " << printed.error->message;
    for (const auto& warning : printed.warnings) ADD_FAILURE() << name << ": at byte " << warning.offset << ": " << warning.message;
    if (!printed.description.layout.reads_position) continue;
    const chart::PixelRect extent = e2e::dark_extent(printed.page);
    EXPECT_NEAR(extent.left, options.position->x, 1) << name;
    EXPECT_NEAR(extent.top, options.position->y, 1) << name;
    EXPECT_TRUE(printed.output.width == described.page_width - options.position->x - described.layout.extra_dots ||
                printed.output.height == described.page_height - options.position->y - described.layout.extra_lines)
        << name << ": " << printed.output.width << "x" << printed.output.height << " does not fill the room";
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryPrintingModule, testing::ValuesIn(e2e::printing_modules()),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
