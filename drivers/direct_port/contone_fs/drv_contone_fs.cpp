// drv_contone_fs: every source line converted through the tone table, scaled across into three
// planes of `output_width` samples and sent as one burst per printed line, as often as the
// stepping down the page asks; the job header places and sizes the picture, the trailer ends it.
#include <cstdint>

#include "driver_core/single_pass/frame.h"
#include "drivers/direct_port/contone_fs/device.h"
#include "drivers/direct_port/frame.h"
#include "drivers/direct_port/hooks.h"

namespace {

using namespace driver;
using namespace direct_port;
using namespace contone_fs;

using Stage = DirectPortStage<kDevice, Scaling::emit_then_test>;

struct State {
  std::uint16_t job_open = 0;  // a header went out (or was tried): EndJob sends the trailer
};

constexpr auto kPrinter = printer
    .channel<ContoneChannel>()
    .stage<Stage>()
    .state<State>()
    .set_up_channel(set_up_contone_channel)
    // Only the first byte and the last count; every other one is still waited for.
    .begin_page([](auto& p) -> std::int16_t {
      const ContoneChannel& put = p.put;
      const DriverBlock b = p.block;
      const Stage& job = p.stage;
      p.state.job_open = 1;
      if (!put(kReset[0])) return 0;
      put(kReset[1]);
      put(kReset[2]);
      send_ignored(put, kSetup);
      send_ignored(put, kOriginPrefix);
      put_decimal4(put, static_cast<std::uint16_t>(placed(b.x_position(), static_cast<std::int16_t>((b.page_width() - job.output_width) >> 1))));
      put(',');
      put_decimal4(put, static_cast<std::uint16_t>(placed(b.y_position(), 0)));
      send_ignored(put, kOriginSuffix);
      send_ignored(put, kFormat);
      send_ignored(put, kImagePrefix);
      put_decimal4(put, static_cast<std::uint16_t>(job.output_width));
      put(',');
      put_decimal4(put, static_cast<std::uint16_t>(job.output_height));
      for (std::size_t i = 0; i + 1 < sizeof kImageSuffix; ++i) put(kImageSuffix[i]);
      return put(kImageSuffix[sizeof kImageSuffix - 1]);
    })
    .raster_line([](auto& p, Stage::Line& line) -> std::int16_t { return put_block(p.put, line.samples, line.count); })
    .end_page([](auto& p) -> std::int16_t {
      return end_job_and_place(p, p.state.job_open, [&] { return send_bytes(p.put, kTrailer, sizeof kTrailer); });
    });

}  // namespace

const driver::ModuleImage& drv_contone_fs_image() { return single_pass_module_image<kDevice, kPrinter>(); }
