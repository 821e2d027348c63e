#pragma once
// The halftone state a module keeps for a job: the screen phases of the three planes and the
// error lines of the diffusion, both reset at every BeginJob.
#include <cstddef>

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
