// Whether a printer that scales the picture itself keeps it on the page, compared exactly: a
// picture that prints a fraction of a dot too wide is cut, one exactly as wide as the page is not.
#include <gtest/gtest.h>

#include "driver_core/printer_scaling.h"

namespace {

struct WithinCase {
  const char* name;
  std::int16_t source_width, source_height;
  driver::PrinterScaling scaling;
  std::int16_t page_width, page_height;
  bool within;
};

void PrintTo(const WithinCase& c, std::ostream* out) { *out << c.name; }

class PrintsWithin : public testing::TestWithParam<WithinCase> {};

TEST_P(PrintsWithin, ComparesThePrintedSizeExactly) {
  const WithinCase& c = GetParam();
  EXPECT_EQ(driver::prints_within(c.source_width, c.source_height, c.scaling, c.page_width, c.page_height, 32), c.within);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrintsWithin,
    testing::Values(
        // 100 x 1154 / 102 = 1131.4 dots across a 1130-dot page.
        WithinCase{"a_fraction_of_a_dot_too_wide", 100, 100, {102, 32}, 1130, 1154, false},
        WithinCase{"one_line_more_per_page_fits", 100, 100, {103, 32}, 1130, 1154, true},
        // 100 x 1154 / 100 = 1154 dots exactly.
        WithinCase{"exactly_as_wide_as_the_page", 100, 100, {100, 32}, 1154, 1154, true},
        WithinCase{"a_dot_narrower_page", 100, 100, {100, 32}, 1153, 1154, false},
        // A pixel 31/32 as wide as it is tall takes 1154 x 31 / 32 = 1117.9 dots.
        WithinCase{"narrower_pixels_fit", 100, 100, {100, 31}, 1130, 1154, true},
        WithinCase{"more_lines_than_the_page_holds", 100, 101, {100, 16}, 1130, 1154, false},
        WithinCase{"no_lines_per_page", 100, 100, {0, 32}, 1130, 1154, false}),
    [](const testing::TestParamInfo<WithinCase>& p) { return std::string(p.param.name); });

}  // namespace
