/*
 * Builds one small module in two images that share the segment, the handlers and the dispatch and
 * differ in name and block form. A call enters dispatch, which passes the code on with kTable and
 * the segment's error text. describe hands the host texts and a line buffer that live in the
 * segment, so the constructor must have filled them first.
 */
#include "tests/driver_core/frame_test_module.h"

#include <array>
#include <string_view>

#include "driver_core/console_message.h"
#include "driver_core/dispatch.h"
#include "driver_core/option_texts.h"

namespace frame_test {
namespace {

using namespace driver;

constexpr std::array<std::string_view, 2> kDither{"Newsprint", "Diffusion "};
constexpr std::array<std::string_view, 3> kColor{"Full", "Grey", "Black"};

struct Segment {
  ModuleFrame frame;
  DRIVER_OPTION_TEXTS(dither, kDither);
  DRIVER_OPTION_TEXTS(color, kColor);
  DRIVER_FIXED_TEXT(function_error, "\nERROR in function number to printer\n");
  std::uint8_t line_buffer[3 * 16];

  Segment() {
    dither.fill(this, kDither);
    color.fill(this, kColor);
    function_error.fill("\nERROR in function number to printer\n");
  }
};

std::int16_t describe(Segment& s, ModuleEnv& env) {
  DriverBlock b = env.block();
  publish_list(env, b.dither_options(), group_kind::kOffered, 1, s.dither);
  publish_list(env, b.color_options(), group_kind::kOffered, 0, s.color);
  b.set_line_buffer(env.far(s.line_buffer));
  b.set_x_resolution(180);
  return 1;
}

// The index follows env.form, so one handler reaches the end of either block form.
std::int16_t begin_job(Segment&, ModuleEnv& env) {
  // Writes the last byte of the block of its form, so a test can see what comes back.
  env.block().bytes()[block_size(env.form) - 1] = 0xA5;
  return 1;
}

// Entries count by position, so moving one gives its handler another function code.
constexpr FunctionTable<Segment> kTable{describe, begin_job, succeed<Segment>, succeed<Segment>, refuse<Segment>,
                                        succeed<Segment>, refuse<Segment>};

std::int16_t dispatch(Segment& s, ModuleEnv& env) { return dispatch_function(s, env, kTable, s.function_error); }

constexpr ModuleImage kCurrent = make_module_image<Segment, dispatch>("frame_test", "test", BlockForm::Current);
constexpr ModuleImage kEarlier = make_module_image<Segment, dispatch>("frame_test67", "test", BlockForm::Earlier);

}  // namespace

const ModuleImage& image(BlockForm form) { return form == BlockForm::Current ? kCurrent : kEarlier; }

}  // namespace frame_test
