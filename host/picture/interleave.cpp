/*
 * Moves samples between packed RGB triples and three separate planes, one row per call; the
 * buffers must not overlap, as `__restrict` promises the compiler.
 */
#include "host/picture/interleave.h"

namespace host {

// Builds each function once per listed target; the choice is made at run time from what the
// processor supports.
#define HOST_VECTOR_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))

HOST_VECTOR_CLONES
void split_rgb(const std::uint8_t* __restrict rgb, int width, std::uint8_t* __restrict red, std::uint8_t* __restrict green,
               std::uint8_t* __restrict blue) {
  for (int x = 0; x < width; ++x) {
    red[x] = rgb[3 * x];
    green[x] = rgb[3 * x + 1];
    blue[x] = rgb[3 * x + 2];
  }
}

HOST_VECTOR_CLONES
void merge_rgb(const std::uint8_t* __restrict red, const std::uint8_t* __restrict green, const std::uint8_t* __restrict blue,
               int width, std::uint8_t* __restrict rgb) {
  for (int x = 0; x < width; ++x) {
    rgb[3 * x] = red[x];
    rgb[3 * x + 1] = green[x];
    rgb[3 * x + 2] = blue[x];
  }
}

}  // namespace host
