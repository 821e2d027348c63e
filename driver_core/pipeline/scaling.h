#pragma once
// Scaling by replication and dropping: one digital differential analyser across each line, one
// down the picture, both with step factors on the scale 0x3FFF.
#include <cstddef>
#include <cstdint>

#include "driver_core/pipeline/fixed_point.h"
#include "driver_core/pipeline/grey_weights.h"
#include "driver_core/pipeline/sample_remap.h"
#include "driver_core/pipeline/tone_table.h"

namespace driver {

struct ScaleGeometry {
  std::int16_t source_width;
  std::int16_t source_height;
  std::int16_t output_width;
  std::int16_t output_height;
};

// Step factors for a job, and the accumulator carried down the picture. Compared unsigned.
struct ScaleSteps {
  std::uint16_t x_step;         // accumulator units per printed dot across
  std::uint16_t x_limit;        // accumulator units per source sample
  std::uint16_t y_step;         // accumulator units per printed line
  std::uint16_t y_limit;        // accumulator units per source line
  std::uint16_t y_accumulator;  // runs from 0 through every PutLine of the job
};

inline constexpr std::uint16_t kScaleUnit = 0x3FFF;

constexpr ScaleSteps scale_steps(const ScaleGeometry& g) {
  ScaleSteps s{};
  s.y_step = static_cast<std::uint16_t>(mul_div_round(kScaleUnit, g.source_height, g.output_height));
  s.y_limit = static_cast<std::uint16_t>(
      mul_div_round(static_cast<std::int16_t>(s.y_step), g.output_height, g.source_height));
  s.x_step = static_cast<std::uint16_t>(mul_div_round(kScaleUnit, g.source_width, g.output_width));
  s.x_limit = static_cast<std::uint16_t>(
      mul_div_round(static_cast<std::int16_t>(s.x_step), g.output_width, g.source_width));
  s.y_accumulator = 0;
  return s;
}

// The walk across one run of `source_count` samples: emit(i) once for every output position that
// sample i fills, in order. Enlarging repeats samples; reducing drops some. `emit` returns false to
// stop the walk early.
template <class Emit>
constexpr void replicate_run(std::uint16_t x_step, std::uint16_t x_limit, int source_count, Emit&& emit) {
  std::uint16_t acc = static_cast<std::uint16_t>(x_step >> 1);
  for (int i = 0; i < source_count; ++i) {
    while (acc < x_limit) {
      if (!emit(i)) return;
      acc = static_cast<std::uint16_t>(acc + x_step);
    }
    acc = static_cast<std::uint16_t>(acc - x_limit);
  }
}

// Geometry a module's fixed storage can carry. Beyond it the walk across would write past the
// scaled line and the error lines, and a walk down that never ends would hang PutLine.
struct ScaleLimits {
  std::int16_t max_source_width;  // samples per plane the line buffer holds
  std::int16_t max_output_width;  // dots the scaled line and the error lines hold
};

constexpr bool geometry_fits(const ScaleGeometry& g, const ScaleLimits& limits) {
  if (g.source_width < 1 || g.source_width > limits.max_source_width) return false;
  if (g.output_width < 1 || g.output_width > limits.max_output_width) return false;
  if (g.source_width > 2 * g.output_width) return false;  // reduction beyond half size
  // Down the page the same bound keeps the step factors within range; beyond it they come out
  // as nonsense that can print tens of thousands of lines for one source line. An output height
  // of 0 stays allowed: it prints nothing.
  if (g.source_height < 0 || g.output_height < 0) return false;
  if (g.output_height > 0 && g.source_height > 2 * g.output_height) return false;
  const ScaleSteps s = scale_steps(g);
  return !(s.y_step == 0 && s.y_limit != 0);
}

// The job's scaling state: the step factors and, walked once at BeginJob, the source sample of
// every output position. The walk is the same for every plane and line of the job (its
// accumulator restarts at every run), so lines are scaled by looking the positions up.
template <std::size_t MaxDots>
struct ScaleState {
  ScaleSteps steps;
  std::uint16_t dots;  // positions the walk fills: output_width for every size within the limits
  std::uint16_t source_index[MaxDots];
};

template <std::size_t MaxDots>
void scale_setup(ScaleState<MaxDots>& state, const ScaleGeometry& g) {
  state.steps = scale_steps(g);
  std::size_t dots = 0;
  replicate_run(state.steps.x_step, state.steps.x_limit, g.source_width, [&](int i) {
    if (dots == MaxDots) return false;  // only outside the limits: never past the table
    state.source_index[dots++] = static_cast<std::uint16_t>(i);
    return true;
  });
  state.dots = static_cast<std::uint16_t>(dots);
}

// Colour modes: the three planes of `line` (each `source_width` samples) scaled into `out`, plane p
// at offset p * dots, every sample through the tone table.
template <std::size_t MaxDots>
void scale_planes(const ScaleState<MaxDots>& state, const ToneTable& tone, const std::uint8_t* line,
                  int source_width, std::uint8_t* out) {
  const std::size_t dots = state.dots;
  for (int p = 0; p < 3; ++p) {
    const std::uint8_t* src = line + static_cast<std::size_t>(p) * source_width;
    std::uint8_t* dst = out + p * dots;
    for (std::size_t j = 0; j < dots; ++j) dst[j] = tone.entry[src[state.source_index[j]]];
  }
}

// Black-and-white modes: one line of ink densities from the grey level of each source pixel.
template <std::size_t MaxDots>
void scale_grey(const ScaleState<MaxDots>& state, const ToneTable& tone, const std::uint8_t* line, int source_width,
                std::uint8_t* out) {
  const std::uint8_t* p0 = line;
  const std::uint8_t* p1 = line + source_width;
  const std::uint8_t* p2 = line + 2 * static_cast<std::size_t>(source_width);
  int last = -1;
  std::uint8_t value = 0;
  for (std::size_t j = 0; j < state.dots; ++j) {
    const int i = state.source_index[j];
    if (i != last) {
      value = tone.entry[grey_of_sum(p0[i], p1[i], p2[i])];
      last = i;
    }
    out[j] = value;
  }
}

// The walk down: prints the scaled line as often as the accumulator says (0, 1 or more times).
// `print_line` returns 1, or 0 to abandon; an abandoned walk returns 0 at once and leaves the
// accumulator where it was.
template <class PrintLine>
std::int16_t vertical_loop(ScaleSteps& steps, PrintLine&& print_line) {
  while (steps.y_accumulator < steps.y_limit) {
    if (!print_line()) return 0;
    steps.y_accumulator = static_cast<std::uint16_t>(steps.y_accumulator + steps.y_step);
  }
  steps.y_accumulator = static_cast<std::uint16_t>(steps.y_accumulator - steps.y_limit);
  return 1;
}

}  // namespace driver
