// drv_dotmatrix: the printer reset and set to advance one band per line at BeginJob; every
// eight dot rows go out as one graphics command, the columns as a port burst, then carriage
// return and line feed; EndJob sends the rows of an open band and ejects the page.
#include <cstdint>

#include "driver_core/single_pass/frame.h"
#include "drivers/direct_port/dotmatrix/device.h"
#include "drivers/direct_port/dotmatrix/stage.h"

namespace {

using namespace driver;
using namespace dotmatrix;

constexpr auto kPrinter = printer
    .channel<QuietBiosWithBurst>()
    .stage<DotMatrixStage>()
    .set_up_channel([](ModuleEnv& env, QuietBiosWithBurst::State& state) { state.port_base = printer_port_base(env); })
    // ESC @, ESC A 8. Only the two ESC bytes and the last byte count; the others are each waited for.
    .begin_page([](auto& p) -> std::int16_t {
      if (!p.put(kEsc)) return 0;
      p.put(kReset);
      if (!p.put(kEsc)) return 0;
      p.put(kLineSpacing);
      return p.put(kBandSpacing);
    })
    .raster_line([](auto& p, DotMatrixStage::Line& row) -> std::int16_t {
      row.diffuse_into(p.band);
      return 1;
    })
    // ESC L nL nH, the first n columns of the band, CR LF. A job whose geometry BeginJob refused
    // has no band to send.
    .band([](auto& p) -> std::int16_t {
      if (!p.stage.open) return 1;
      const auto n = static_cast<std::uint16_t>(p.stage.output_width);
      return send_bytes(p.put, {kEsc, kGraphics, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}) &&
             put_block(p.put, p.band.column, n) && send_bytes(p.put, {kCarriageReturn, kLineFeed});
    })
    // A job whose geometry BeginJob refused sent nothing, so no page is ejected for it.
    .end_page([](auto& p) -> std::int16_t { return p.stage.open ? p.put(kFormFeed) : 1; });

}  // namespace

const driver::ModuleImage& drv_dotmatrix_image() { return single_pass_module_image<kDevice, kPrinter>(); }
