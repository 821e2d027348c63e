#pragma once
// The job state of a single-pass raster module and the steps every such module takes: BeginJob
// accepts the geometry and builds the sample remap, the scaling, the tone table and the halftone
// state; each PutLine normalises the source line and scales it once, ready for the walk down.
#include <cstddef>
#include <cstdint>

#include "driver_core/driver_block.h"
#include "driver_core/pipeline/halftone.h"
#include "driver_core/pipeline/sample_remap.h"
#include "driver_core/pipeline/scaling.h"
#include "driver_core/pipeline/tone_table.h"

namespace driver {

template <std::size_t MaxSourceWidth, std::size_t MaxOutputWidth>
struct RasterJob {
  static constexpr std::size_t kMaxSourceWidth = MaxSourceWidth;
  static constexpr std::size_t kMaxOutputWidth = MaxOutputWidth;
  static constexpr std::size_t kMaxLineBytes = (MaxOutputWidth + 7) / 8;
  static constexpr std::size_t kErrorLineBytes = MaxOutputWidth + 4;
  static constexpr ScaleLimits kLimits{static_cast<std::int16_t>(MaxSourceWidth),
                                       static_cast<std::int16_t>(MaxOutputWidth)};

  SampleRemap remap;
  ToneTable tone;
  ScaleState<MaxOutputWidth> scale;
  HalftoneState<kErrorLineBytes> halftone;
  // The widths BeginJob accepted; lines are taken only while the block still says the same.
  std::int16_t source_width;
  std::int16_t output_width;
  std::uint8_t open;  // 1 after an accepted BeginJob; 0 at load and after a refused one
};

// BeginJob's tables. Geometry or a sample depth the storage cannot carry (a source line wider than
// the line buffer, a printed line wider than the scaled line and the error lines, a reduction
// beyond half size across, a walk down that would never end, depths outside 1..8) is refused with
// false before anything is built, and the job stays closed.
template <std::size_t S, std::size_t O>
bool begin_raster_job(RasterJob<S, O>& job, DriverBlock b, ToneShape shape) {
  job.open = 0;
  const ScaleGeometry g{b.source_width(), b.source_height(), b.output_width(), b.output_height()};
  const int bits = b.bits_per_sample();
  if (!geometry_fits(g, RasterJob<S, O>::kLimits) || bits < 1 || bits > 8) return false;
  build_sample_remap(job.remap, bits);
  scale_setup(job.scale, g);
  build_tone_table(job.tone, b.contrast().value(), b.brightness().value(), shape);
  init_dither(job.halftone);
  job.source_width = g.source_width;
  job.output_width = g.output_width;
  job.open = 1;
  return true;
}

// Whether PutLine may go on: a job is open and the block still has the widths it was built for.
template <std::size_t S, std::size_t O>
bool raster_line_ready(const RasterJob<S, O>& job, DriverBlock b) {
  return job.open && b.source_width() == job.source_width && b.output_width() == job.output_width;
}

// Bytes of one printed line of one plane.
template <std::size_t S, std::size_t O>
int raster_line_bytes(const RasterJob<S, O>& job) {
  return (job.output_width + 7) / 8;
}

// The source line brought to 8 bits in place (when the job's depth is not 8).
template <std::size_t S, std::size_t O>
void normalise_line(const RasterJob<S, O>& job, DriverBlock b, std::uint8_t* line) {
  if (b.bits_per_sample() != 8) remap_line(job.remap, line, 3 * static_cast<std::size_t>(job.source_width));
}

// Colour modes: the three planes scaled into `out` (3 * output_width bytes), plane p at
// p * output_width.
template <std::size_t S, std::size_t O>
void scale_colour_line(const RasterJob<S, O>& job, DriverBlock b, std::uint8_t* line, std::uint8_t* out) {
  normalise_line(job, b, line);
  scale_planes(job.scale, job.tone, line, job.source_width, out);
}

// Black-and-white modes: one line of output_width ink densities from the grey levels.
template <std::size_t S, std::size_t O>
void scale_grey_line(const RasterJob<S, O>& job, DriverBlock b, std::uint8_t* line, std::uint8_t* out) {
  normalise_line(job, b, line);
  scale_grey(job.scale, job.tone, line, job.source_width, out);
}

}  // namespace driver
