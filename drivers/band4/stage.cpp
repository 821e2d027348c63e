#include "drivers/band4/stage.h"

#include "driver_core/pipeline/scaling.h"
#include "driver_core/pipeline/curve_tone_table.h"

namespace band4 {

namespace {

// Geometry the storage and the walks can carry: a source line within the line buffer, a printed
// line within the 1024-dot rows, no reduction beyond half size, and a walk down that moves on at
// every printed line (it prints while the accumulator has not passed the limit, so a step of 0
// would print for ever).
bool job_fits(const driver::ScaleGeometry& g, const driver::ScaleSteps& steps, int bits) {
  if (!driver::geometry_fits(g, {kMaxSourceWidth, kRowDots})) return false;
  return steps.y_step != 0 && bits >= 1 && bits <= 8;
}

}  // namespace

bool Band4Stage::begin(driver::DriverBlock b) {
  const driver::ScaleGeometry g{b.source_width(), b.source_height(), b.output_width(), b.output_height()};
  const driver::ScaleSteps steps = driver::scale_steps(g);
  const int bits = b.bits_per_sample();
  job.open = 0;
  if (!job_fits(g, steps, bits)) return false;

  job.halftone = halftone_of(b.dither_options().selection());
  job.tone_shift = static_cast<std::uint8_t>(tone_shift_of(job.halftone));
  driver::build_curve_tone_table(tone_table, b.brightness().value(), b.contrast().value());
  build_sample_ink(tone_table, bits, job.tone_shift, sample_ink);
  job.y_step = steps.y_step;
  job.y_limit = steps.y_limit;
  job.walk = make_walk(steps.x_step, steps.x_limit);
  walk_newsprint(job.walk, g.source_width, newsprint_walk);
  job.screen_row = 0;
  job.y_accumulator = 0;
  job.x_accumulator = 0;
  job.source_width = g.source_width;
  job.output_width = g.output_width;
  job.bits_per_sample = static_cast<std::int16_t>(bits);
  job.open = 1;
  return true;
}

bool Band4Stage::convert(driver::DriverBlock b, const std::uint8_t* line_buffer) {
  if (!job.open || b.source_width() != job.source_width || b.output_width() != job.output_width ||
      b.bits_per_sample() != job.bits_per_sample)
    return false;
  std::uint8_t* const planes[3] = {ink[0], ink[1], ink[2]};
  convert_planes(sample_ink, line_buffer, job.source_width, planes);
  if (job.halftone == Halftone::random) {
    std::uint8_t* const rows[3] = {noise[0], noise[1], noise[2]};
    job.x_accumulator = fill_noise(noise_state, job.source_width, rows);
  }
  return true;
}

void Band4Stage::Line::halftone(std::uint8_t (&rows)[kRows][kRowBytes]) {
  struct Plane {
    int plane;
    Row row;
  };
  // Screen table t serves the t-th plane of this order.
  static constexpr Plane order[3] = {{1, kPlane1Row}, {2, kPlane2Row}, {0, kPlane0Row}};
  Band4Job& j = stage.job;
  for (std::size_t t = 0; t < 3; ++t) {
    const Plane& p = order[t];
    if (j.halftone == Halftone::newsprint)
      newsprint_row(stage.newsprint_walk, stage.screen_patterns[t], j.screen_row, stage.ink[p.plane], rows[p.row]);
    else
      random_row(j.walk, j.x_accumulator, stage.ink[p.plane], stage.noise[p.plane], j.source_width, rows[p.row]);
  }
}

}  // namespace band4
