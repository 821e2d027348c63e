// drv_orvane: the colour printer on its own interface card. A separation printer at 300 dpi with
// four paper sizes; command bytes go through the card's byte function and every raster line goes
// out as one DMA block of the whole page width (hooks.h).
#include "drivers/separation/orvane/hooks.h"

namespace {

using namespace separation;

constexpr SeparationDevice kDevice{
    .module = "drv_orvane",
    .printer = "colour printer on its interface card",
    .papers = {{
        {"A size  8.5x11 inches.", {.height_256 = 2252, .width_256 = 2075, .height_dots = 2640, .width_dots = 2432}},
        {"B size  11x17 inches.", {.height_256 = 3789, .width_256 = 2726, .height_dots = 4440, .width_dots = 3200}},
        {"A3 size  297x420 mm.", {.height_256 = 3698, .width_256 = 2894, .height_dots = 4333, .width_dots = 3392}},
        {"A4 size  210x297 mm.", {.height_256 = 2432, .width_256 = 2015, .height_dots = 2850, .width_dots = 2362}},
    }},
    .paper_count = 4,
    .paper_kind = 0x3D,  // offered, entries 0-3
    .default_paper = 1,
    .channel = SeparationChannel::card,
    .framing = LineFraming::counted,   // the picture centred on the page line; the block is the line
    .error_row_bytes = 3392 + 8,       // the A3 line
    .pass_switch = cmd({0x9B, 0x57, 0x00, 0x00}),  // 9B 57 00 00: end of the pass; its page header follows
    .page_end = cmd({0x04}),                       // EOT: end of the job
};

}  // namespace

const driver::ModuleImage& drv_orvane_image() {
  static const driver::ModuleImage image =
      driver::with_board(separation_module_image<kDevice, orvane::kHooks>(), driver::ModuleImage::Board::interface_card);
  return image;
}
