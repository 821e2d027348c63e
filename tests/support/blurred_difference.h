#pragma once
// Two renderings of one page compared as a person sees them: each channel blurred over a box of
// (2 radius + 1) x (2 radius + 1) pixels, which forgives halftone patterns and edges where two
// rasterisers differ by a pixel, then sample by sample.
#include "host/picture/picture.h"

namespace test_support {

struct BlurredDifference {
  double mean = 0;         // mean absolute difference of the blurred samples, 0..255
  double largest = 0;      // the largest one
  double share_large = 0;  // share of samples that differ by more than `large`
};

// `a` and `b` must have the same size.
BlurredDifference blurred_difference(const host::Picture& a, const host::Picture& b, int radius, double large);

}  // namespace test_support
