// drv_sep203_1728: a 203 dpi separation printer taking 1728-dot fixed-length raster lines.
#include "drivers/separation/frame.h"

namespace {

using namespace separation;

constexpr SeparationDevice kDevice{
    .module = "drv_sep203_1728",
    .printer = "203 dpi separation printer, 1728-dot lines",
    .papers = {{{kPaperA, {.height_256 = 2816, .width_256 = 2177, .height_dots = 2235, .width_dots = 1728}}}},
    .device_line_bytes = 216,  // 1728 dots
    .error_row_bytes = 1728 + 8,
    .pass_switch = cmd({0x0B}),  // VT: back to the top for the next ink
    .line_header = cmd({0x1D}),  // GS: one raster line of 216 bytes follows
    .page_end = cmd({0x0C}),     // FF: end of page
};

}  // namespace

const driver::ModuleImage& drv_sep203_1728_image() { return separation_module_image<kDevice>(); }
