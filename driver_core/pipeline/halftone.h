#pragma once
// The halftone state a module keeps for a job: the screen phases of the three planes and the
// error lines of the diffusion, both reset at every BeginJob.
#include <cstddef>
#include <cstdint>

#include "driver_core/pipeline/diffusion_dither.h"
#include "driver_core/pipeline/ordered_dither.h"

namespace driver {

template <std::size_t ErrorLineBytes>
struct HalftoneState {
  ScreenState screen;
  DiffusionLines<ErrorLineBytes> diffusion;
};

template <std::size_t ErrorLineBytes>
void init_dither(HalftoneState<ErrorLineBytes>& h) {
  reset_screen(h.screen);
  reset_diffusion(h.diffusion);
}

}  // namespace driver

namespace driver {

// The halftone a job chose: dither_options selection 0 is the newsprint screen, any other the
// diffusion.
enum class HalftoneMethod : std::uint8_t { newsprint, diffusion };
constexpr HalftoneMethod halftone_method(std::int8_t dither_selection) {
  return dither_selection == 0 ? HalftoneMethod::newsprint : HalftoneMethod::diffusion;
}

// One line of one plane into (count + 7) / 8 bytes at `out`.
template <std::size_t ErrorLineBytes>
inline void halftone_line(HalftoneState<ErrorLineBytes>& h, HalftoneMethod method, const std::uint8_t* densities,
                          int count, int plane, std::uint8_t* out, ColumnPhase column = ColumnPhase::kept) {
  if (method == HalftoneMethod::newsprint)
    dither_ordered(h.screen, densities, count, plane, out, column);
  else
    dither_diffuse(h.diffusion, densities, count, plane, out);
}

// The three planes of one printed line, plane p's densities at densities + p * count and its
// bytes at out[p]: the same as halftone_line for planes 0, 1 and 2 in turn.
template <std::size_t ErrorLineBytes>
inline void halftone_planes(HalftoneState<ErrorLineBytes>& h, HalftoneMethod method, const std::uint8_t* densities,
                            int count, std::uint8_t* const out[3], ColumnPhase column = ColumnPhase::kept) {
  if (method == HalftoneMethod::diffusion) return dither_diffuse_planes(h.diffusion, densities, count, out);
  for (int p = 0; p < 3; ++p)
    dither_ordered(h.screen, densities + static_cast<std::size_t>(p) * static_cast<std::size_t>(count), count, p, out[p],
                   column);
}

// One line of one plane, every byte to `put` as it is completed; 1, or 0 at the first refusal.
template <std::size_t ErrorLineBytes, class Put>
inline std::int16_t halftone_send(HalftoneState<ErrorLineBytes>& h, HalftoneMethod method,
                                  const std::uint8_t* densities, int count, int plane, Put&& put,
                                  ColumnPhase column = ColumnPhase::carried) {
  if (method == HalftoneMethod::newsprint) return dither_ordered_send(h.screen, densities, count, plane, put, column);
  return dither_diffuse_send(h.diffusion, densities, count, plane, put);
}

}  // namespace driver
