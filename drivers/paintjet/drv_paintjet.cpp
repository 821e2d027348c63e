// drv_paintjet: raster graphics set up at BeginJob, each printed line sent as one plane (black and
// white) or three light planes (full colour) with no black separation, the halftoned bytes going
// to the printer as they are made; EndJob leaves raster graphics and resets the printer.
#include <cstdint>

#include "driver_core/single_pass/frame.h"
#include "drivers/paintjet/device.h"

namespace {

using namespace driver;
using namespace paintjet;

// Light planes in full colour; ink density (inverted) in black and white.
inline ToneShape tone_shape(std::int8_t color_selection) {
  return {CurveLift::half, color_selection != kFullColor};
}

using Channel = BiosChannel;
using Stage = RasterStage<kDevice, tone_shape>;

template <std::size_t N>
inline std::int16_t send(const Channel& put, const std::uint8_t (&bytes)[N]) {
  return send_bytes(put, bytes, static_cast<int>(N));
}

// A signed 16-bit number in ASCII decimal without leading zeros, '-' first when negative.
inline std::int16_t put_decimal(const Channel& put, std::int16_t value) {
  std::uint8_t digits[6];
  int n = 0;
  std::uint32_t magnitude = value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(value))
                                      : static_cast<std::uint32_t>(value);
  do {
    digits[n++] = static_cast<std::uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0 && !put('-')) return 0;
  while (n > 0)
    if (!put(digits[--n])) return 0;
  return 1;
}

// Prefix, number, final letter.
template <std::size_t N>
inline std::int16_t send_numbered(const Channel& put, const std::uint8_t (&prefix)[N], std::int16_t value,
                                  std::uint8_t final_letter) {
  return send(put, prefix) && put_decimal(put, value) && put(final_letter);
}

constexpr auto kPrinter = printer
    .channel<Channel>()
    .stage<Stage>()
    // Raster graphics for the job's paper, planes, width and position.
    .begin_page([](auto& p) -> std::int16_t {
      const Channel& put = p.put;
      const DriverBlock b = p.block;
      if (b.paper_sizes().selection() == kTransparency && !send(put, kTransparencyMode)) return 0;
      if (!send_numbered(put, kRasterResolution, kResolution, 'R')) return 0;
      if (!send_numbered(put, kPlanesPerRow, b.color_options().selection() == kFullColor ? 3 : 1, 'U')) return 0;
      if (b.output_width() < kPageWidth && !send_numbered(put, kRasterWidth, b.output_width(), 'S')) return 0;
      if (const std::int16_t x = b.x_position(); x != 0) {
        // The driver's choice centres the picture across the page; in 16-bit arithmetic, as sent.
        const std::int16_t decipoints =
            x == position_default
                ? static_cast<std::int16_t>((b.page_width() - b.output_width()) * (kDecipointsPerDot / 2))
                : static_cast<std::int16_t>(x * kDecipointsPerDot);
        if (!send_numbered(put, kHorizontalPosition, decipoints, 'H')) return 0;
      }
      if (const std::int16_t y = b.y_position(); y != position_default && !send_numbered(put, kVerticalOffset, y, 'Y'))
        return 0;
      return send(put, kStartRaster);
    })
    // One row: one transfer per plane, each halftoned straight to the printer.
    .raster_line([](auto& p, Stage::Line& line) -> std::int16_t {
      const auto n = static_cast<std::int16_t>(line.bytes());
      auto transfer = [&](int plane, std::uint8_t final_letter) -> std::int16_t {
        return send_numbered(p.put, kTransfer, n, final_letter) && line.send_halftoned(plane, p.put);
      };
      if (!line.colour()) return transfer(0, kRowEnds);
      return transfer(0, kPlaneFollows) && transfer(1, kPlaneFollows) && transfer(2, kRowEnds);
    })
    .end_page([](auto& p) -> std::int16_t { return send(p.put, kEndRaster) && send(p.put, kReset); });

}  // namespace

const driver::ModuleImage& drv_paintjet_image() { return single_pass_module_image<kDevice, kPrinter>(); }
