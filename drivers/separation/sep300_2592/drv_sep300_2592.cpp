// drv_sep300_2592: a 300 dpi separation printer taking 2592-dot fixed-length raster lines.
#include "drivers/separation/frame.h"

namespace {

using namespace separation;

constexpr SeparationDevice kDevice{
    .module = "drv_sep300_2592",
    .printer = "300 dpi separation printer, 2592-dot lines",
    .papers = {{{kPaperA, {.height_256 = 2432, .width_256 = 2212, .height_dots = 2850, .width_dots = 2592}}}},
    .device_line_bytes = 324,  // 2592 dots
    .error_row_bytes = 2592 + 8,
    .pass_switch = cmd({0x0B}),  // VT: back to the top for the next ink
    .line_header = cmd({0x1D}),  // GS: one raster line of 324 bytes follows
    .page_end = cmd({0x0C}),     // FF: end of page
};

}  // namespace

const driver::ModuleImage& drv_sep300_2592_image() { return separation_module_image<kDevice>(); }
