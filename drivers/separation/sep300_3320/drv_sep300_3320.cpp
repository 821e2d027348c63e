// drv_sep300_3320: a 300 dpi separation printer taking 3320-dot fixed-length raster lines, every
// control code preceded by a NUL.
#include "drivers/separation/frame.h"

namespace {

using namespace separation;

constexpr SeparationDevice kDevice{
    .module = "drv_sep300_3320",
    .printer = "300 dpi separation printer, 3320-dot lines",
    .papers = {{{kPaperA, {.height_256 = 4249, .width_256 = 2833, .height_dots = 4980, .width_dots = 3320}}}},
    .device_line_bytes = 415,  // 3320 dots
    .error_row_bytes = 3320 + 8,
    .pass_switch = cmd({0x00, 0x0B}),  // NUL VT: back to the top for the next ink
    .line_header = cmd({0x00, 0x1D}),  // NUL GS: one raster line of 415 bytes follows
    .page_end = cmd({0x00, 0x0C}),     // NUL FF: end of page
};

}  // namespace

const driver::ModuleImage& drv_sep300_3320_image() { return separation_module_image<kDevice>(); }
