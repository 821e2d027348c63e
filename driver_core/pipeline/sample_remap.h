#pragma once
// Source samples of any depth brought to the 8-bit scale the rest of the pipeline works on, and
// buffer clearing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver_core/pipeline/fixed_point.h"

namespace driver {

// Entry i is the 8-bit value of raw sample i at the job's depth. A job rebuilds only the entries
// of its depth; the others keep what they held, so an out-of-range sample reads a stale entry but
// never leaves the table.
struct SampleRemap {
  std::uint8_t entry[256];
};

// Spreads 0 .. 2^bits - 1 evenly over 0 .. 255 with exact end points. Depths outside 1..8 would
// not fit the table: they are refused with false and the table is left alone.
inline bool build_sample_remap(SampleRemap& remap, int bits_per_sample) {
  if (bits_per_sample < 1 || bits_per_sample > 8) return false;
  const int n = 1 << bits_per_sample;
  for (int i = 0; i < n; ++i)
    remap.entry[i] = static_cast<std::uint8_t>(
        mul_div_round(static_cast<std::int16_t>(i), 255, static_cast<std::int16_t>(n - 1)));
  return true;
}

// Replaces each of `count` bytes of `line` by its remapped value.
inline void remap_line(const SampleRemap& remap, std::uint8_t* line, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) line[i] = remap.entry[line[i]];
}

inline void zero_fill(std::uint8_t* buffer, std::size_t count) { std::memset(buffer, 0, count); }

}  // namespace driver
