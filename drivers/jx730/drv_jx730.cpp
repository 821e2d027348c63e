// drv_jx730: one pass, four inks per printed line, lines collected by the printer in groups of
// four. Full colour halftones the three planes and separates black from them; the black-and-white
// modes halftone the grey level once and send it as black (and, with undercolour, as two colour
// inks on alternate pixels).
#include <cstdint>

#include "driver_core/single_pass/frame.h"
#include "drivers/jx730/device.h"

namespace {

using namespace driver;
using namespace jx730;

// Always ink density; full colour and undercolour lift the mid-tones by a share of the curve.
inline ToneShape tone_shape(std::int8_t color_selection) {
  switch (color_selection) {
    case kFullColor: return {CurveLift::eighth, true};
    case kBlackWithUndercolor: return {CurveLift::sixteenth, true};
    default: return {CurveLift::none, true};
  }
}

using Channel = BiosChannel;
using Stage = RasterStage<kDevice, tone_shape>;
constexpr std::size_t kMaxBytes = Stage::Job::kMaxLineBytes;

// n (0..999) as exactly three ASCII digits.
inline std::int16_t put_count3(const Channel& put, int n) {
  return send_bytes(put, {static_cast<std::uint8_t>('0' + n / 100), static_cast<std::uint8_t>('0' + n / 10 % 10),
                          static_cast<std::uint8_t>('0' + n % 10)});
}

// ESC 'I', the ink code for the line's place in its group, the count, the data.
template <class Page>
inline std::int16_t send_ink(Page& p, int ink, const std::uint8_t* data, int n) {
  return send_bytes(p.put, {kEsc, kInkBlock, ink_code(p.band.row(), ink)}) && put_count3(p.put, n) &&
         send_bytes(p.put, data, n);
}

constexpr auto kPrinter = printer
    .channel<Channel>()
    .stage<Stage>()
    .raster_line([](auto& p, Stage::Line& line) -> std::int16_t {
      const int n = line.bytes();
      if (line.colour()) {
        // Black where all three planes have a dot.
        std::uint8_t d[3][kMaxBytes];
        std::uint8_t k[kMaxBytes];
        std::uint8_t* const planes[3] = {d[0], d[1], d[2]};
        line.halftone_planes(planes);
        for (int i = 0; i < n; ++i) {
          k[i] = d[0][i] & d[1][i] & d[2][i];
          d[2][i] = static_cast<std::uint8_t>(d[2][i] & ~k[i]);
          d[1][i] = static_cast<std::uint8_t>(d[1][i] & ~(k[i] & kOddPixels));
          d[0][i] = static_cast<std::uint8_t>(d[0][i] & ~(k[i] & kEvenPixels));
        }
        return send_ink(p, kBlackInk, k, n) && send_ink(p, 1, d[1], n) && send_ink(p, 2, d[2], n) &&
               send_ink(p, 3, d[0], n);
      }
      std::uint8_t g[kMaxBytes];
      line.halftone(0, g);
      if (!send_ink(p, kBlackInk, g, n)) return 0;
      if (p.block.color_options().selection() != kBlackWithUndercolor) return 1;
      std::uint8_t odd[kMaxBytes], even[kMaxBytes];
      for (int i = 0; i < n; ++i) {
        odd[i] = g[i] & kOddPixels;
        even[i] = g[i] & kEvenPixels;
      }
      return send_ink(p, 1, odd, n) && send_ink(p, 3, even, n);
    })
    // A full group, or the last one to three lines at EndJob: the printer prints them.
    .band([](auto& p) -> std::int16_t { return send_bytes(p.put, {kEsc, kGroupAdvance}); });

}  // namespace

const driver::ModuleImage& drv_jx730_image() { return single_pass_module_image<kDevice, kPrinter>(); }
