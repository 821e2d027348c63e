// drv_sep200_2048: a 203 x 200 dpi separation printer taking 2048-dot fixed-length raster lines,
// its dots packed least significant bit first.
#include "drivers/separation/frame.h"

namespace {

using namespace separation;

constexpr SeparationDevice kDevice{
    .module = "drv_sep200_2048",
    .printer = "203 x 200 dpi separation printer, 2048-dot lines",
    .papers = {{{kPaperA, {.height_256 = 4224, .width_256 = 2580, .height_dots = 3300, .width_dots = 2048}}}},
    .step_scale = 16000,  // its own full scale for the step factors
    .bit_order = BitOrder::lsb_first,
    .device_line_bytes = 256,  // 2048 dots
    .error_row_bytes = 2048 + 8,
    .pass_switch = cmd({0x0B}),  // VT: back to the top for the next ink
    .line_header = cmd({0x1D}),  // GS: one raster line of 256 bytes follows
    .page_end = cmd({0x0C}),     // FF: end of page
};

}  // namespace

const driver::ModuleImage& drv_sep200_2048_image() { return separation_module_image<kDevice>(); }
