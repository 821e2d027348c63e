// drv_sep300_4paper: a 300 dpi separation printer with four paper sizes up to A3, taking counted
// raster lines framed by escape sequences.
#include "drivers/separation/frame.h"

namespace {

using namespace separation;

constexpr SeparationDevice kDevice{
    .module = "drv_sep300_4paper",
    .printer = "300 dpi separation printer, four paper sizes",
    .papers = {{
        {"A size  8.5x11 inches.", {.height_256 = 2280, .width_256 = 2075, .height_dots = 2672, .width_dots = 2432}},
        {"B size  11x17 inches.", {.height_256 = 3816, .width_256 = 2717, .height_dots = 4471, .width_dots = 3184}},
        {"A3 size  297x420 mm.", {.height_256 = 3698, .width_256 = 2894, .height_dots = 4333, .width_dots = 3392}},
        {"A4 size  210x297 mm.", {.height_256 = 2432, .width_256 = 2021, .height_dots = 2850, .width_dots = 2368}},
    }},
    .paper_count = 4,
    .paper_kind = 0x3D,  // offered, entries 0-3
    .default_paper = 1,
    .framing = LineFraming::counted,
    .error_row_bytes = 3392 + 8,                 // the A3 line
    .page_start = cmd({0x11}),                   // DC1: start of page
    .pass_switch = cmd({0x1B, 0x25, 0x45}),      // ESC % E: back to the top for the next ink
    .line_header = cmd({0x1B, 0x4B}),            // ESC K n-low n-high: n bytes of dots follow
    .line_end = cmd({0x0A}),                     // LF: next raster line
    .page_end = cmd({0x1B, 0x35}),               // ESC 5: end of page
};

}  // namespace

const driver::ModuleImage& drv_sep300_4paper_image() { return separation_module_image<kDevice>(); }
