#pragma once
// The raster steps of the banded four-ink printer: source planes to ink through the job's table,
// the newsprint screen and the random halftone of one plane into one dot row, the noise of the
// random halftone, and black taken where all three colour inks meet.
#include <cstdint>

#include "driver_core/pipeline/tone_table.h"
#include "drivers/band4/device.h"

namespace band4 {

// The ink of every sample value for a job: the tone table read at the sample moved up to 8 bits
// (only its low byte, so a sample too large for the depth still reads inside the table), then
// shifted right by the tone shift.
void build_sample_ink(const driver::ToneTable& tone, int bits_per_sample, int tone_shift, std::uint8_t* sample_ink);

// The three planes of `line` (plane p at p * width) to ink, plane p into ink[p].
void convert_planes(const std::uint8_t* sample_ink, const std::uint8_t* line, int width, std::uint8_t* const ink[3]);

// The walk across. Step and limit are held wide: an accumulator up to the limit plus a step of up
// to 0x7FFF passes 0x7FFF.
struct Walk {
  std::uint32_t x_step;
  std::uint32_t x_limit;
  // The random halftone's phase divisor D = x_limit / x_step, and at least 1: a reduction across
  // makes the quotient 0, and its phase, under one source pixel's span, is then taken undivided.
  std::uint32_t phase_divisor;
};
Walk make_walk(std::uint16_t x_step, std::uint16_t x_limit);

// Newsprint walks every plane of every line the same way from 0, so the source pixel of every dot
// is found once per job. Dots past the row are dropped.
struct NewsprintWalk {
  std::uint16_t dots;
  std::uint16_t source[kRowDots];
};
void walk_newsprint(const Walk& walk, int source_width, NewsprintWalk& out);

// One plane's levels (0..15) through `table` at `screen_row` into a whole dot row.
void newsprint_row(const NewsprintWalk& walk, const ScreenTable& table, int screen_row, const std::uint8_t* level,
                   std::uint8_t* row);

// Fresh noise for the three planes of a source line, plane 0 first, from the generator that runs
// on from load. Returns the horizontal accumulator the planes of the line start from.
std::uint32_t fill_noise(std::uint16_t& noise_state, int source_width, std::uint8_t* const noise[3]);

// One plane's ink (0..255) into a whole dot row by the random halftone: each pixel's noise byte
// gathers its ink once per dot the pixel covers and prints a dot each time it overflows; full ink
// always prints. The walk starts from `accumulator` divided by D and leaves where it ended there;
// the noise row keeps what each pixel gathered.
void random_row(const Walk& walk, std::uint32_t& accumulator, const std::uint8_t* ink, std::uint8_t* noise,
                int source_width, std::uint8_t* row);

// Where all three colour rows have a dot the dot is black: it moves into the black row and out of
// the colour rows.
void extract_black(std::uint8_t (&rows)[kRows][kRowBytes]);

}  // namespace band4
