// Compiled by ctest, never linked: a separation module whose one hook is named HOOK_NAME. It
// builds as `page_start` and must not build under any other name.
#include "drivers/separation/frame.h"

namespace {

using namespace separation;

constexpr SeparationDevice kDevice{
    .module = "hook_name_test",
    .printer = "test",
    .papers = {{{kPaperA, {.height_256 = 2816, .width_256 = 2176, .height_dots = 3300, .width_dots = 2550}}}},
    .framing = LineFraming::exact,
    .error_row_bytes = 64,
};

constexpr auto kHooks = hooks
    .HOOK_NAME([](auto&, const auto& out) -> std::int16_t { return out(0x11); });

}  // namespace

const driver::ModuleImage& hook_name_test_image() { return separation_module_image<kDevice, kHooks>(); }
