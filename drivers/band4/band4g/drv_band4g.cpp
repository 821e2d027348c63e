// drv_band4g: the banded four-ink printer whose records open with ESC 'g' and whose bands end
// with ESC 'k' '1'.
#include "drivers/band4/frame.h"

namespace {

using namespace band4;

constexpr driver::SinglePassDevice kDevice = band4_device("drv_band4g", "120 dpi banded four-ink printer (ESC g)");

constexpr Band4Commands kCommands{
    .record_start = cmd({kEsc, 'g'}),           // ESC 'g' code: one dot row of one ink
    .record_count = cmd({'1', '2', '8', ' '}),  // 128 data bytes follow
    .band_end = cmd({kEsc, 'k', '1'}),          // ESC 'k' '1': print the band, paper on
};

}  // namespace

const driver::ModuleImage& drv_band4g_image() { return band4_module_image<kDevice, kCommands>(); }
