// drv_band4i: the banded four-ink printer whose records open with ESC 'I' and whose bands end
// with ESC 'A'.
#include "drivers/band4/frame.h"

namespace {

using namespace band4;

constexpr driver::SinglePassDevice kDevice = band4_device("drv_band4i", "120 dpi banded four-ink printer (ESC I)");

constexpr Band4Commands kCommands{
    .record_start = cmd({kEsc, 'I'}),      // ESC 'I' code: one dot row of one ink
    .record_count = cmd({'1', '2', '8'}),  // 128 data bytes follow
    .band_end = cmd({kEsc, 'A'}),          // ESC 'A': print the band, paper on
};

}  // namespace

const driver::ModuleImage& drv_band4i_image() { return band4_module_image<kDevice, kCommands>(); }
