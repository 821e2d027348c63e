#pragma once
// The grey level of a pixel from its three 8-bit plane samples, weighted 59/30/11 out of 100.
// The printers do not agree on where the division rounds, and a grey that is off by one changes
// the dots they print, so each rounding has a name of its own and every module keeps the one its
// printer was made with.
#include <cstdint>

#include "driver_core/pipeline/fixed_point.h"

namespace driver {

inline constexpr int kGreyWeight0 = 59;
inline constexpr int kGreyWeight1 = 30;
inline constexpr int kGreyWeight2 = 11;
inline constexpr int kGreyWeightSum = kGreyWeight0 + kGreyWeight1 + kGreyWeight2;  // 100

// The whole weighted sum divided once, truncated: white stays 255. The sum fits 16 bits.
constexpr std::uint8_t grey_of_sum(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2) {
  return static_cast<std::uint8_t>((kGreyWeight0 * s0 + kGreyWeight1 * s1 + kGreyWeight2 * s2) / kGreyWeightSum);
}

// Each weighted term truncated on its own before the sum: up to two below grey_of_sum, so white
// gives 254 and (1, 1, 1) gives 0.
constexpr std::uint8_t grey_of_floored_terms(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2) {
  return static_cast<std::uint8_t>(kGreyWeight0 * s0 / kGreyWeightSum + kGreyWeight1 * s1 / kGreyWeightSum +
                                   kGreyWeight2 * s2 / kGreyWeightSum);
}

// Each weighted term rounded to nearest on its own (mul_div_round) before the sum: from one below
// to two above grey_of_sum; white stays 255.
constexpr std::uint8_t grey_of_rounded_terms(std::uint8_t s0, std::uint8_t s1, std::uint8_t s2) {
  return static_cast<std::uint8_t>(mul_div_round(s0, kGreyWeight0, kGreyWeightSum) +
                                   mul_div_round(s1, kGreyWeight1, kGreyWeightSum) +
                                   mul_div_round(s2, kGreyWeight2, kGreyWeightSum));
}

}  // namespace driver
