// drv_sep300_ascii: a 300 dpi separation printer on legal paper that takes each pass as a page
// header of escape letters with ASCII decimal fields, followed by the bare raster lines.
#include "drivers/separation/random_pair_hooks.h"

namespace {

using namespace separation;

// ESC I ink, then the picture's place and size: y (4 digits), x (4), bytes a line (3), lines (4).
// The ink: 1 yellow, 2 magenta, 3 cyan, 0 black or grey.
constexpr PageHeader kInkPlaceAndSize{.pieces = {decimal(JobValue::ink, 1), decimal(JobValue::y_position, 4),
                                                 decimal(JobValue::x_position, 4), decimal(JobValue::image_bytes, 3),
                                                 decimal(JobValue::image_lines, 4)},
                                      .count = 5};

constexpr SeparationDevice kDevice{
    .module = "drv_sep300_ascii",
    .printer = "300 dpi separation printer, ASCII page header",
    .form = driver::BlockForm::Earlier,
    .black_level = {.kind = 1, .value = 0, .minimum = 0, .maximum = 100},  // offered, not used
    .position_limit = 9999,                                                 // four decimal digits
    .layout = {.reads_position = true, .extra_dots = 1, .extra_lines = 1},  // the page header carries the position
    .papers = {{{"A size  8.5x14 inches.",
                 {.height_256 = 2806, .width_256 = 2014, .height_dots = 3288, .width_dots = 2360}}}},
    .single_paper_reselected = true,
    .default_color = 2,  // four colours
    .halftones = kScreenAndRandom,
    .other_dithers_take_last = true,  // 0 the screen, any other value the random dither
    .channel = SeparationChannel::polled_bios,
    .framing = LineFraming::exact,
    .error_row_bytes = 2360 + 8 + 3,  // the walk across of a line as wide as the page and a byte
    .page_start = cmd({0x1B, 'Z', 0x1B, 'N', '0', '1', 0x1B, 'I'}),  // new page, one copy, the first ink
    .page_header = kInkPlaceAndSize,
    .pass_switch = cmd({0x1B, 'I'}),  // the next ink
    .pass_header = kInkPlaceAndSize,
    .page_end = cmd({0x1B, 'P', '4'}),  // ESC P 4: end of page
};

}  // namespace

const driver::ModuleImage& drv_sep300_ascii_image() {
  return separation_module_image<kDevice, kRandomPairHooks<kDevice>>();
}
