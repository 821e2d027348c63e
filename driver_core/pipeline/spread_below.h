#pragma once
// The shares an error diffusion line passes to the lines below, given the error of every dot it
// decided: 1/4 straight below, 1/8 below left and below right (added to the line below), and 1/8
// two below (stored into the line after it). Done in one pass over the line once its dots are
// decided, sixteen positions at a time where the machine has SSE2, so the per-dot loop keeps
// only what one dot passes to the next.
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace driver {

// The lines below from the errors of positions 1..count (err[0] and err[count + 1] are 0):
// Q[y] += h(y - 1) + a(y) + h(y + 1) for y = 0 .. count + 1, and R[y] = h(y) for y = 1 .. count,
// with a = e / 4 and h = e / 8.
inline void spread_below(const std::uint8_t* err, int count, std::uint8_t* Q, std::uint8_t* R) {
  Q[0] = static_cast<std::uint8_t>(Q[0] + (err[1] >> 3));
  int y = 1;
#if defined(__SSE2__)
  const __m128i low5 = _mm_set1_epi8(0x1F);
  const __m128i low6 = _mm_set1_epi8(0x3F);
  for (; y + 16 <= count + 1; y += 16) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(err + y - 1));
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(err + y));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(err + y + 1));
    const __m128i h_here = _mm_and_si128(_mm_srli_epi16(here, 3), low5);
    const __m128i shares = _mm_add_epi8(_mm_add_epi8(_mm_and_si128(_mm_srli_epi16(left, 3), low5),
                                                     _mm_and_si128(_mm_srli_epi16(right, 3), low5)),
                                        _mm_and_si128(_mm_srli_epi16(here, 2), low6));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Q + y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Q + y), _mm_add_epi8(q, shares));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(R + y), h_here);
  }
#endif
  for (; y <= count; ++y) {
    Q[y] = static_cast<std::uint8_t>(Q[y] + (err[y - 1] >> 3) + (err[y] >> 2) + (err[y + 1] >> 3));
    R[y] = static_cast<std::uint8_t>(err[y] >> 3);
  }
  Q[count + 1] = static_cast<std::uint8_t>(Q[count + 1] + (err[count] >> 3));
}

}  // namespace driver
