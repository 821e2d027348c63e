// drv_sep200_1600: a 203 x 200 dpi separation printer with a 1600-dot page on 1728-dot raster lines
// opened by a counted header, found ready through the printer BIOS status. It exchanges the
// earlier 67-byte block and offers black and three-colour output only.
#include "drivers/separation/frame.h"

namespace {

using namespace separation;

constexpr SeparationDevice kDevice{
    .module = "drv_sep200_1600",
    .printer = "203 x 200 dpi separation printer, 1600-dot page",
    .form = driver::BlockForm::Earlier,
    .papers = {{{kPaperA, {.height_256 = 2560, .width_256 = 2016, .height_dots = 2000, .width_dots = 1600}}}},
    .color_count = 2,
    .color_kind = 0x0D,  // offered, entries 0-1
    .readiness = Readiness::bios_status,
    .bell_every = 4,
    .device_line_bytes = 216,  // 1728 dots, wider than the page
    .error_row_bytes = 1728 + 8,
    .page_start = cmd({0x02}),                     // STX: start of page
    .pass_switch = cmd({0x0C}),                    // FF: back to the top for the next ink
    .line_header = cmd({0x1B, 0x4B, 0x00, 0xD8}),  // ESC K 0 216: one raster line of 216 bytes follows
    .page_end = cmd({0x04}),                       // EOT: end of page
};

}  // namespace

const driver::ModuleImage& drv_sep200_1600_image() { return separation_module_image<kDevice>(); }
