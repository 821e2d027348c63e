#pragma once
// The conversion stage most single-pass modules share: BeginJob builds the sample remap, the
// scaling, the tone table (shaped by the printer's colour mode) and the halftone state; every
// PutLine normalises and scales the source line once (three planes in the device's colour mode,
// the grey level in the others) and hands each printed line of the walk down to the printer as a
// RasterLine, which halftones on request. A printer with a conversion of its own gives the frame
// another stage of the same shape (see driver_core/single_pass/frame.h).
#include <cstddef>
#include <cstdint>

#include "driver_core/driver_block.h"
#include "driver_core/pipeline/halftone.h"
#include "driver_core/pipeline/raster_job.h"
#include "driver_core/single_pass/device.h"

namespace driver {

// One printed line of scaled ink densities, ready to be halftoned.
template <class Job>
class RasterLine {
 public:
  RasterLine(Job& job, HalftoneMethod method, const std::uint8_t* densities, bool colour)
      : job_(job), method_(method), densities_(densities), colour_(colour) {}

  // Three planes (the device's colour mode) or one grey line.
  bool colour() const { return colour_; }
  int dots() const { return job_.output_width; }
  // Bytes of one halftoned plane: one bit per dot, bit 7 of byte 0 the leftmost.
  int bytes() const { return raster_line_bytes(job_); }
  const std::uint8_t* densities(int plane) const {
    return densities_ + static_cast<std::size_t>(colour_ ? plane : 0) * static_cast<std::size_t>(dots());
  }

  // Plane `plane` halftoned into bytes() bytes at `out`.
  void halftone(int plane, std::uint8_t* out, ColumnPhase column = ColumnPhase::kept) {
    halftone_line(job_.halftone, method_, densities(plane), dots(), plane, out, column);
  }
  // The three planes, plane p into out[p].
  void halftone_planes(std::uint8_t* const out[3], ColumnPhase column = ColumnPhase::kept) {
    driver::halftone_planes(job_.halftone, method_, densities_, dots(), out, column);
  }
  // Plane `plane` halftoned with every byte to `put` as it is completed; 0 at the first refusal.
  template <class Put>
  std::int16_t send_halftoned(int plane, Put&& put, ColumnPhase column = ColumnPhase::carried) {
    return halftone_send(job_.halftone, method_, densities(plane), dots(), plane, put, column);
  }

 private:
  Job& job_;
  HalftoneMethod method_;
  const std::uint8_t* densities_;
  bool colour_;
};

// The stage. `Shape` is the printer's tone shape for a colour selection: ToneShape(std::int8_t).
template <const SinglePassDevice& D, ToneShape (*Shape)(std::int8_t)>
struct RasterStage {
  using Job = RasterJob<D.max_source_width, D.max_output_width>;
  using Line = RasterLine<Job>;
  Job job;

  // BeginJob: false when the job's geometry or depth is refused (nothing is built then).
  bool begin(DriverBlock b) { return begin_raster_job(job, b, Shape(b.color_options().selection())); }
  // Describe: nothing is kept from job to job.
  void reset_defaults() {}

  // PutLine: every printed line of the walk down to `print(Line&)`; 0 at the first refusal, or
  // when no job is open for the block's widths.
  template <class PrintLine>
  std::int16_t put_line(DriverBlock b, std::uint8_t* line_buffer, PrintLine&& print) {
    if (!raster_line_ready(job, b)) return 0;
    const HalftoneMethod method = halftone_method(b.dither_options().selection());
    if (b.color_options().selection() == D.colour_mode) {
      std::uint8_t planes[3 * D.max_output_width];
      scale_colour_line(job, b, line_buffer, planes);
      return vertical_loop(job.scale.steps, [&]() -> std::int16_t {
        Line l(job, method, planes, true);
        return print(l);
      });
    }
    std::uint8_t grey[D.max_output_width];
    scale_grey_line(job, b, line_buffer, grey);
    return vertical_loop(job.scale.steps, [&]() -> std::int16_t {
      Line l(job, method, grey, false);
      return print(l);
    });
  }
};

}  // namespace driver
