#pragma once
// The conversion stage of the dot-matrix printer: the grey of every source pixel read as
// darkness and passed through the tone table (so brightness and contrast act on ink density),
// scaled across and down by emit-then-test stepping, and each printed line diffused into one dot
// row over every column of the paper, full ink passing on the error it was carried.
#include <algorithm>
#include <cstdint>

#include "driver_core/driver_block.h"
#include "driver_core/pipeline/diffusion_dither.h"
#include "driver_core/pipeline/grey_weights.h"
#include "driver_core/pipeline/sample_remap.h"
#include "driver_core/pipeline/scaling.h"
#include "driver_core/pipeline/tone_table.h"
#include "drivers/direct_port/frame.h"
#include "drivers/direct_port/dotmatrix/device.h"
#include "driver_core/pipeline/curve_tone_table.h"

namespace dotmatrix {

struct DotMatrixStage {
  // One printed line, ready to become the next dot row of the band.
  struct Line {
    DotMatrixStage& stage;

    // Diffuses the scaled line over the job's columns and sets the band's row bit in the column
    // of every dot.
    template <class Band>
    void diffuse_into(Band& band) const {
      std::uint8_t bits[kMaxColumns / 8];
      driver::dither_diffuse<driver::FullInk::passes_error>(stage.error, stage.scaled, stage.columns, 0, bits);
      band.add_packed_row(bits, static_cast<std::uint16_t>(stage.columns));
    }
  };

  ToneTable tone;
  driver::ScaleSteps steps;
  std::int16_t bits_per_sample = 8;
  std::int16_t source_width = 0;  // the job's geometry, as taken at BeginJob
  std::int16_t output_width = 0;  // columns each band sends
  std::int16_t output_height = 0;
  std::int16_t columns = 0;  // columns the diffusion runs over: the paper's width
  std::uint16_t lines_printed = 0;
  std::uint16_t open = 0;            // a job's geometry was accepted
  std::uint8_t scaled[kMaxColumns];  // ink densities of the printed line; zero beyond the picture
  driver::DiffusionLines<kMaxColumns + 3, 1> error;

  // BeginJob. False for a geometry the printer cannot take, and nothing is built then: a picture
  // wider than the line buffer or the widest paper, a reduction either way (every source pixel
  // and line prints at least once, so a smaller output cannot hold them), or an empty size.
  // Describe: nothing is kept from job to job.
  void reset_defaults() {}

  bool begin(driver::DriverBlock b) {
    open = 0;
    const driver::ScaleGeometry g{b.source_width(), b.source_height(), b.output_width(), b.output_height()};
    if (g.source_width < 1 || g.source_width > kMaxSourceWidth) return false;
    if (g.output_width < g.source_width || g.output_width > kMaxColumns) return false;
    if (g.source_height < 1 || g.output_height < g.source_height) return false;
    steps = driver::scale_steps(g);
    // A step of 0 (an enlargement past 32,000 times down the page) would not walk at all.
    if (steps.x_step == 0 || steps.y_step == 0) return false;
    lines_printed = 0;
    bits_per_sample = b.bits_per_sample();
    driver::build_curve_light_table(tone, b.brightness().value(), b.contrast().value());
    source_width = g.source_width;
    output_width = g.output_width;
    output_height = g.output_height;
    // Every column of the paper, as far as the storage goes; never fewer than the picture has.
    columns = static_cast<std::int16_t>(std::clamp<int>(b.page_width(), output_width, kMaxColumns));
    driver::zero_fill(scaled, sizeof scaled);
    driver::reset_diffusion(error);
    open = 1;
    return true;
  }

  // PutLine: the source line becomes densities in place in plane 0, is scaled across into the
  // printed line and printed as often as the stepping down asks.
  template <class PrintLine>
  std::int16_t put_line(driver::DriverBlock, std::uint8_t* line_buffer, PrintLine&& print) {
    if (!open) return 0;
    const std::size_t w = static_cast<std::size_t>(source_width);
    for (std::size_t i = 0; i < w; ++i) {
      const std::uint8_t g = driver::grey_of_sum(direct_port::family_sample(line_buffer[i], bits_per_sample),
                                                direct_port::family_sample(line_buffer[w + i], bits_per_sample),
                                                direct_port::family_sample(line_buffer[2 * w + i], bits_per_sample));
      line_buffer[i] = tone.entry[255 - g];
    }
    direct_port::emit_then_test(line_buffer, source_width, steps.x_step, steps.x_limit, scaled, output_width);
    Line row{*this};
    return direct_port::emit_then_test_down(steps, lines_printed, static_cast<std::uint16_t>(output_height),
                                            [&] { return print(row); });
  }
};

}  // namespace dotmatrix
