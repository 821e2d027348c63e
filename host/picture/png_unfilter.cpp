#include "host/picture/png_unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {
namespace {

void unfilter_sub(std::uint8_t* row, std::size_t length, int bpp) {
  for (std::size_t i = static_cast<std::size_t>(bpp); i < length; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
}

void unfilter_up(std::uint8_t* row, const std::uint8_t* above, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
}

void unfilter_average(std::uint8_t* row, const std::uint8_t* above, std::size_t length, int bpp) {
  const std::size_t first = static_cast<std::size_t>(bpp) < length ? static_cast<std::size_t>(bpp) : length;
  for (std::size_t i = 0; i < first; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (above[i] >> 1));
  for (std::size_t i = first; i < length; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + above[i]) >> 1));
}

// The predictor: of left, above and upper left, the one nearest left + above - upper left, ties
// going to left, then above.
inline std::uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

void unfilter_paeth_plain(std::uint8_t* row, const std::uint8_t* above, std::size_t length, int bpp) {
  const std::size_t first = static_cast<std::size_t>(bpp) < length ? static_cast<std::size_t>(bpp) : length;
  for (std::size_t i = 0; i < first; ++i) row[i] = static_cast<std::uint8_t>(row[i] + above[i]);  // a = c = 0
  for (std::size_t i = first; i < length; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - bpp], above[i], above[i - bpp]));
}

#if defined(__SSE2__)
template <int Bpp>
__m128i load_pixel(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, Bpp);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <int Bpp>
void store_pixel(std::uint8_t* p, __m128i v) {
  const std::uint32_t packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  std::memcpy(p, &packed, Bpp);
}

inline __m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// One pixel a step, its bytes in 16-bit lanes: the three distances, the nearest chosen with the
// same ties as the plain predictor, the sum kept to eight bits.
template <int Bpp>
void unfilter_paeth_lanes(std::uint8_t* row, const std::uint8_t* above, std::size_t length) {
  const __m128i low_byte = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
    const __m128i b = load_pixel<Bpp>(above + i);
    const __m128i x = load_pixel<Bpp>(row + i);
    const __m128i pa_signed = _mm_sub_epi16(b, c);
    const __m128i pb_signed = _mm_sub_epi16(a, c);
    const __m128i pc = abs16(_mm_add_epi16(pa_signed, pb_signed));
    const __m128i pa = abs16(pa_signed), pb = abs16(pb_signed);
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i nearest =
        select(_mm_cmpeq_epi16(smallest, pa), a, select(_mm_cmpeq_epi16(smallest, pb), b, c));
    a = _mm_and_si128(_mm_add_epi16(x, nearest), low_byte);
    store_pixel<Bpp>(row + i, a);
    c = b;
  }
}
#endif

}  // namespace

bool png_unfilter_row(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* above, std::size_t length, int bpp) {
  switch (static_cast<PngFilter>(filter)) {
    case PngFilter::none: return true;
    case PngFilter::sub: unfilter_sub(row, length, bpp); return true;
    case PngFilter::up: unfilter_up(row, above, length); return true;
    case PngFilter::average: unfilter_average(row, above, length, bpp); return true;
    case PngFilter::paeth:
#if defined(__SSE2__)
      // Rows hold whole pixels, so the lanes cover every byte.
      if (bpp == 3 && length % 3 == 0) {
        unfilter_paeth_lanes<3>(row, above, length);
        return true;
      }
      if (bpp == 4 && length % 4 == 0) {
        unfilter_paeth_lanes<4>(row, above, length);
        return true;
      }
#endif
      unfilter_paeth_plain(row, above, length, bpp);
      return true;
  }
  return false;
}

}  // namespace host
