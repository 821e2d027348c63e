/*
 * Assembles a complete driver module out of a constant device description and a chain of small
 * hooks. kDevice shapes both the raster stage and the module image, and kPrinter supplies what is
 * sent. Each printed line passes through raster_line into the shared band, and the band hook sends
 * the collected columns when the frame asks for them.
 */
#include "tests/driver_core/single_pass/band_test_module.h"

#include "driver_core/single_pass/frame.h"

namespace band_test {
namespace {

using namespace driver;

constexpr SinglePassDevice kDevice{
    .module = "band_test",
    .printer = "banded test printer",
    .x_resolution = 60,
    .y_resolution = 72,
    .max_source_width = 64,
    .max_output_width = 96,
    .dither = {.texts = {"Diffusion"}, .count = 1, .kind = 0, .selection = 1},
    .color = {.texts = {"Black"}, .count = 1, .kind = 0},
    .status = {.texts = {"Printing."}, .count = 1, .kind = group_kind::kHidden},
    .paper = {.texts = {"Roll"}, .count = 1, .kind = 0},
    .publishes_positions = false,
    .papers = {{{96, 720}}},
    .console = ConsoleUse::handle_zero,
    .function_error = "\nerror in function number\n",
    .reserved4_result = 0,
    .colour_mode = -1,  // every line prints grey
    .band = BandForm::columns,
    .band_rows = 8,
};

// Ignores its argument, so every call gives the same unlifted curve.
inline ToneShape tone_shape(std::int8_t) { return {CurveLift::none, true}; }

using Channel = QuietBiosWithBurst;
using Stage = RasterStage<kDevice, tone_shape>;

constexpr auto kPrinter = printer
    .channel<Channel>()
    .stage<Stage>()
    .set_up_channel([](ModuleEnv& env, Channel::State& state) { state.port_base = printer_port_base(env); })
    .begin_page([](auto& p) -> std::int16_t { return send_bytes(p.put, {0x1B, '@'}); })
    // The halftoned line becomes the next dot row of the band.
    .raster_line([](auto& p, Stage::Line& line) -> std::int16_t {
      // Scratch for one line, sized for the longest the stage can make; nothing is sent here, so
      // the hook simply returns 1.
      std::uint8_t bits[Stage::Job::kMaxLineBytes];
      line.halftone(0, bits);
      p.band.add_packed_row(bits, static_cast<std::uint16_t>(line.dots()));
      return 1;
    })
    .band([](auto& p) -> std::int16_t {
      const auto n = static_cast<std::uint16_t>(p.block.output_width());
      // The width goes low byte first, so 10 columns give 0A 00. The && chain stops at the first
      // refused send and returns 0, which leaves the band to be sent again whole, header included,
      // from EndJob.
      return send_bytes(p.put, {0x1B, 'L', static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}) &&
             put_block(p.put, p.band.column, n) && send_bytes(p.put, {0x0D, 0x0A});
    })
    .end_page([](auto& p) -> std::int16_t { return p.put(0x0C); });

}  // namespace

const ModuleImage& image() { return single_pass_module_image<kDevice, kPrinter>(); }

}  // namespace band_test
