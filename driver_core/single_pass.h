#pragma once
// What the single-pass printer-BIOS modules share in their data segment and at Describe: four
// option lists, a banner and the function-code message, and the publishing of the block.
//
// A module describes itself with a traits struct:
//   dither, color, status, paper   the entry texts (std::array<std::string_view, N>)
//   banner, function_error          console texts (std::string_view)
//   resolution                      dots per inch, across and down
//   default_dither, default_color, default_paper
#include <cstdint>

#include "driver_core/console_message.h"
#include "driver_core/option_texts.h"
#include "driver_core/printer_channel.h"

namespace driver {

template <class Published>
struct SinglePassTexts {
  DRIVER_OPTION_TEXTS(dither, Published::dither);
  DRIVER_OPTION_TEXTS(color, Published::color);
  DRIVER_OPTION_TEXTS(status, Published::status);
  DRIVER_OPTION_TEXTS(paper, Published::paper);
  FixedText<Published::banner.size()> banner;
  FixedText<Published::function_error.size()> function_error;

  // `segment_base` is the start of the data segment these texts live in.
  void fill(const void* segment_base) {
    dither.fill(segment_base, Published::dither);
    color.fill(segment_base, Published::color);
    status.fill(segment_base, Published::status);
    paper.fill(segment_base, Published::paper);
    banner.fill(Published::banner);
    function_error.fill(Published::function_error);
  }
};

// Describe of a single-pass module: the banner on the console, the four lists with their
// defaults, contrast and brightness 0..99, the resolution, one pass, the driver's choice of
// position and the line buffer. The page size is the module's own business.
template <class Published>
void describe_single_pass(ModuleEnv& env, SinglePassTexts<Published>& texts, const void* line_buffer) {
  console_message(env, texts.banner);
  DriverBlock b = env.block();
  publish_list(env, b.dither_options(), group_kind::kOffered, Published::default_dither, texts.dither);
  publish_list(env, b.color_options(), group_kind::kOffered, Published::default_color, texts.color);
  publish_list(env, b.status_messages(), 0, 0, texts.status);
  publish_list(env, b.paper_sizes(), group_kind::kOffered, Published::default_paper, texts.paper);
  b.contrast().set(group_kind::kOffered, 0, 0, 99);
  b.brightness().set(group_kind::kOffered, 0, 0, 99);
  b.set_x_resolution(Published::resolution);
  b.set_y_resolution(Published::resolution);
  b.set_pass_count(1);
  b.set_x_position(position_default);
  b.set_y_position(position_default);
  b.set_line_buffer(env.far(line_buffer));
}

// The printer BIOS channel as a byte sink for the pipeline's senders.
struct BiosPrinter {
  ModuleEnv& env;
  std::int16_t operator()(std::uint8_t byte) const { return printer_put_byte(env, byte); }
};

}  // namespace driver
