#pragma once
// The conversion stage of the banded four-ink printer on the single-pass frame. BeginJob builds
// the job: the curve tone table with the tone shift of the halftone, the walk across and the steps
// down. Every PutLine turns the three planes of the source line into ink once (and, in the random
// halftone, draws fresh noise), then walks down: while the accumulator has not passed the limit it
// hands one printed line to the printer, whose Line halftones the three colour rows.
#include <cstdint>

#include "driver_core/driver_block.h"
#include "driver_core/pipeline/tone_table.h"
#include "drivers/band4/device.h"
#include "drivers/band4/halftone.h"

namespace band4 {

// What BeginJob set up for the job in progress.
struct Band4Job {
  std::uint8_t open;  // 1 after an accepted BeginJob
  Halftone halftone;
  std::uint8_t tone_shift;
  std::int16_t source_width;  // the geometry the job was built for; PutLine holds the block to it
  std::int16_t output_width;
  std::int16_t bits_per_sample;
  Walk walk;
  // Down the page, held wide like the walk across.
  std::uint32_t y_step;
  std::uint32_t y_limit;
  std::uint32_t y_accumulator;
  std::uint32_t x_accumulator;  // the random halftone's, carried from plane to plane
  std::uint8_t screen_row;      // 0..3
};

struct Band4Stage {
  // One printed line of the source line in the stage.
  struct Line {
    Band4Stage& stage;
    // The three colour rows into `rows` (plane 1, plane 2, plane 0); the black row is left alone.
    void halftone(std::uint8_t (&rows)[kRows][kRowBytes]);
  };

  // BeginJob: false, with nothing built, for geometry or a depth the storage and walks cannot carry.
  bool begin(driver::DriverBlock b);
  // Describe: nothing is kept from job to job.
  void reset_defaults() {}

  // PutLine: every printed line to `print(Line&)`; 0 at the first refusal, or when no job is open
  // for the block's geometry.
  template <class PrintLine>
  std::int16_t put_line(driver::DriverBlock b, const std::uint8_t* line_buffer, PrintLine&& print) {
    if (!convert(b, line_buffer)) return 0;
    // Prints while the accumulator has not passed the limit: at 1:1 the first source line prints
    // twice, every other once.
    while (job.y_accumulator <= job.y_limit) {
      job.y_accumulator += job.y_step;
      Line line{*this};
      const std::int16_t sent = print(line);
      if (job.halftone == Halftone::newsprint) job.screen_row = static_cast<std::uint8_t>((job.screen_row + 1) & 3);
      if (!sent) return 0;
    }
    job.y_accumulator -= job.y_limit;
    return 1;
  }

  // NextPass: the screen starts again at its first row.
  void restart_screen() { job.screen_row = 0; }

  // The source line to ink, and the noise of the random halftone; false when no job is open for
  // the block's geometry.
  bool convert(driver::DriverBlock b, const std::uint8_t* line_buffer);

  Band4Job job{};
  driver::ToneTable tone_table{};
  std::uint8_t sample_ink[256]{};  // the tone table at the job's depth and tone shift
  std::uint8_t ink[3][kPlaneBytes]{};    // per source pixel, the ink of each plane
  std::uint8_t noise[3][kPlaneBytes]{};  // per source pixel and plane, the random halftone's gathered noise
  std::uint16_t noise_state = kNoiseSeed;  // runs on from load, job after job
  ScreenTables screen_patterns = kScreenTables;
  NewsprintWalk newsprint_walk{};
};

}  // namespace band4
