#pragma once
// The pieces of the direct-port family this module prints with: samples brought to 8 bits with
// the family's own 5-bit table, and emit-then-test stepping across and down.
#include <array>
#include <cstdint>

#include "driver_core/pipeline/scaling.h"

namespace direct_port {

// 5-bit samples to 8 bits: from 13 on the values are i * 255 / 31 truncated; 2 to 12 lie below
// that line, so the darks are lifted less.
inline constexpr std::array<std::uint8_t, 32> kFiveBitSamples{0,   8,   14,  20,  26,  33,  41,  47,  53,  60,  66,
                                                              72,  80,  106, 115, 123, 131, 139, 148, 156, 164, 172,
                                                              180, 189, 197, 205, 213, 222, 230, 238, 246, 255};

// A raw sample at the job's depth as the 8-bit value the tone table takes: 5-bit samples through
// the family's table, every other depth as it comes.
inline std::uint8_t family_sample(std::uint8_t s, std::int16_t bits_per_sample) {
  return bits_per_sample == 5 ? kFiveBitSamples[s & 0x1F] : s;
}

// Emit-then-test stepping across: every source value is written at least once, then again while
// the accumulator stays below x_limit. A ratio that would yield one value more than the printed
// line holds stops at `capacity`: the printer line has room for exactly that many. Returns the
// values written.
inline int emit_then_test(const std::uint8_t* source, int count, std::uint16_t x_step, std::uint16_t x_limit,
                          std::uint8_t* out, int capacity) {
  std::uint16_t acc = 0;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t v = source[i];
    do {
      if (n == capacity) return n;
      out[n++] = v;
      acc = static_cast<std::uint16_t>(acc + x_step);
    } while (acc < x_limit);
    acc = static_cast<std::uint16_t>(acc - x_limit);
  }
  return n;
}

// Emit-then-test down the page for one source line: `print` once, then again while the carried
// accumulator stays below y_limit. Printed lines beyond `max_lines` for the job are stepped over
// but not printed. Returns 0 at the first failed line, else 1.
template <class Print>
std::int16_t emit_then_test_down(driver::ScaleSteps& s, std::uint16_t& lines_printed, std::uint16_t max_lines,
                                 Print&& print) {
  do {
    if (lines_printed < max_lines) {
      if (!print()) return 0;
      ++lines_printed;
    }
    s.y_accumulator = static_cast<std::uint16_t>(s.y_accumulator + s.y_step);
  } while (s.y_accumulator < s.y_limit);
  s.y_accumulator = static_cast<std::uint16_t>(s.y_accumulator - s.y_limit);
  return 1;
}

}  // namespace direct_port
