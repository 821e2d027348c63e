#pragma once
// The one arithmetic primitive every table entry and step factor is built with: a signed 16-bit
// multiply-divide, rounded to nearest with halves away from zero.
#include <cstdint>

namespace driver {

// a * b / c rounded to nearest, halves away from zero. The sign is negative when an odd number of
// a, b and (when it is not 0) c are negative. A zero divisor gives a magnitude of 32767. The
// quotient must fit 16 bits; a larger one keeps only its low 16 bits, as the 16-bit register would.
constexpr std::int16_t mul_div_round(std::int16_t a, std::int16_t b, std::int16_t c) {
  const std::uint32_t magnitude_a = static_cast<std::uint32_t>(a < 0 ? -a : a);
  const std::uint32_t magnitude_b = static_cast<std::uint32_t>(b < 0 ? -b : b);
  const std::uint32_t product = magnitude_a * magnitude_b;
  bool negative = (a < 0) != (b < 0);
  std::uint32_t magnitude = 0x7FFF;
  if (c != 0) {
    negative = negative != (c < 0);
    const std::uint32_t divisor = static_cast<std::uint32_t>(c < 0 ? -c : c);
    magnitude = product / divisor;
    if (product % divisor >= (divisor + 1) / 2) ++magnitude;
  }
  const std::uint32_t result = negative ? 0u - magnitude : magnitude;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(result));
}

}  // namespace driver
