// drv_contone_pcl: the job header sets resolution, copies and the picture's place; the raster
// header (once per pass, before its first line) gives the printed and the source size, and each
// source line goes out as it came, converted through the tone table, in one burst: the printer
// scales. EndJob ejects the page.
#include <cstdint>

#include "driver_core/single_pass/frame.h"
#include "drivers/direct_port/contone_pcl/device.h"
#include "drivers/direct_port/frame.h"
#include "drivers/direct_port/hooks.h"

namespace {

using namespace driver;
using namespace direct_port;
using namespace contone_pcl;

using Stage = DirectPortStage<kDevice, Scaling::by_printer>;

struct State {
  std::uint16_t header_pending = 1;  // from load and every NextPass until the raster header is sent
  std::uint16_t job_open = 0;
};

// Dots from the printable area's edge to the cursor, in 1/300 inch (32-bit product, truncated).
inline std::uint16_t cursor_units(int dots, int margin) {
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(dots + margin) * kCursorUnitsPerInch / kResolution);
}

inline void put_word(const ContoneChannel& put, int value) {
  put(static_cast<std::uint8_t>(value));
  put(static_cast<std::uint8_t>(value >> 8));
}

// Only the first byte's result counts: the rest of the header is skipped when it fails.
inline void send_raster_header(const ContoneChannel& put, DriverBlock b, std::int16_t color_selection) {
  if (!put(kRasterStart[0])) return;
  for (std::size_t i = 1; i < sizeof kRasterStart; ++i) put(kRasterStart[i]);
  send_ignored(put, kRasterImage);
  put(color_selection == kFullColor ? kModeColour : kModeGrey);
  put_word(put, kHeaderUnitsPerDot * b.output_width());
  put_word(put, kHeaderUnitsPerDot * b.output_height());
  put_word(put, b.source_width());
  put_word(put, b.source_height());
}

constexpr auto kPrinter = printer
    .channel<ContoneChannel>()
    .stage<Stage>()
    .state<State>()
    .set_up_channel(set_up_contone_channel)
    // The first ESC and the ESC of the cursor command stop the header when they fail; the final
    // 'Y' is the result; every other byte is waited for and its result ignored.
    .begin_page([](auto& p) -> std::int16_t {
      const ContoneChannel& put = p.put;
      const DriverBlock b = p.block;
      p.state.job_open = 1;
      if (!put(kReset[0])) return 0;
      put(kReset[1]);
      send_ignored(put, kResolutionPrefix);
      put_decimal4(put, kResolution);
      put(kResolutionFinal);
      send_ignored(put, kCopiesPrefix);
      put_decimal4(put, static_cast<std::uint16_t>(p.stage.device_value));
      put(kCopiesFinal);
      send_ignored(put, kLeftMargin);
      if (!put(kCursorPrefix[0])) return 0;
      put(kCursorPrefix[1]);
      put(kCursorPrefix[2]);
      const int h = placed(b.x_position(), static_cast<std::int16_t>((b.page_width() - b.output_width()) >> 1));
      const int v = placed(b.y_position(), static_cast<std::int16_t>((b.page_height() - b.output_height()) >> 1));
      put_decimal4(put, cursor_units(h, kMarginLeft));
      put('x');
      put_decimal4(put, cursor_units(v, kMarginTop));
      return put('Y');
    })
    // In full colour the three planes as the host wrote them; in black the grey plane alone.
    .raster_line([](auto& p, Stage::Line& line) -> std::int16_t {
      if (p.state.header_pending) {
        p.state.header_pending = 0;
        send_raster_header(p.put, p.block, p.stage.color_selection);
      }
      const std::uint16_t count = p.stage.color_selection == kBlack ? line.count / 3 : line.count;
      return put_block(p.put, line.samples, count);
    })
    .next_pass([](auto& p) -> std::int16_t {
      p.state.header_pending = 1;
      return 1;
    })
    .end_page([](auto& p) -> std::int16_t {
      return end_job_and_place(p, p.state.job_open, [&] { return p.put(kFormFeed); });
    });

}  // namespace

const driver::ModuleImage& drv_contone_pcl_image() { return single_pass_module_image<kDevice, kPrinter>(); }
