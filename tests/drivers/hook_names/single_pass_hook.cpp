// Compiled by ctest, never linked: a single-pass printer whose one optional hook is named
// HOOK_NAME. It builds as `end_page` and must not build under any other name.
#include "driver_core/single_pass/frame.h"

namespace {

using namespace driver;

constexpr SinglePassDevice kDevice{
    .module = "hook_name_test",
    .printer = "test",
    .x_resolution = 60,
    .y_resolution = 72,
    .max_source_width = 64,
    .max_output_width = 96,
    .papers = {{{96, 720}}},
    .paper_choice = PaperChoice::fixed,
    .function_error = "\nerror in function number\n",
};

inline ToneShape tone_shape(std::int8_t) { return {CurveLift::none, true}; }
using Stage = RasterStage<kDevice, tone_shape>;

constexpr auto kPrinter = printer
    .channel<BiosChannel>()
    .stage<Stage>()
    .raster_line([](auto&, Stage::Line&) -> std::int16_t { return 1; })
    .HOOK_NAME([](auto& p) -> std::int16_t { return p.put(0x0C); });

}  // namespace

const ModuleImage& hook_name_test_image() { return single_pass_module_image<kDevice, kPrinter>(); }
