// drv_null: a module with no printer behind it. It describes a printer that offers no choices and
// refuses every other function code, silently.
#include "driver_core/module_image.h"

namespace {

using namespace driver;

struct NullSegment {
  ModuleFrame frame;
};

std::int16_t describe(ModuleEnv& env) {
  DriverBlock b = env.block();
  b.dither_options().set_kind(group_kind::kHidden);
  b.dither_options().set_selection(0);
  b.dither_options().set_count(0);
  b.status_messages().set_kind(0);
  b.status_messages().set_selection(0);
  b.status_messages().set_count(0);
  b.contrast().set_kind(group_kind::kHidden);
  b.brightness().set_kind(group_kind::kHidden);
  b.color_options().set_kind(group_kind::kHidden);
  b.paper_sizes().set_kind(group_kind::kHidden);
  b.set_pass_count(1);
  b.set_x_resolution(100);
  b.set_y_resolution(100);
  b.set_page_width(1024);
  b.set_page_height(1024);
  return 1;
}

std::int16_t dispatch(NullSegment&, ModuleEnv& env) {
  return env.block().function_code() == static_cast<std::uint16_t>(DriverFunction::Describe) ? describe(env) : 0;
}

constexpr ModuleImage kImage = make_module_image<NullSegment, dispatch>("drv_null", "no printer", BlockForm::Current);

}  // namespace

const driver::ModuleImage& drv_null_image() { return kImage; }
