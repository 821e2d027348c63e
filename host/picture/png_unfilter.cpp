#include "host/picture/png_unfilter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <smmintrin.h>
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
// A pixel's bytes gathered in a register, not through memory: a narrow store followed by a wide
// load of the same bytes would stall on every pixel.
template <int Bpp>
__m128i load_pixel(const std::uint8_t* p) {
  std::uint32_t v;
  if constexpr (Bpp == 4)
    std::memcpy(&v, p, 4);
  else
    v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

// Stores the pixel's bytes and gives them back packed, first byte lowest.
template <int Bpp>
std::uint32_t store_pixel(std::uint8_t* p, __m128i v) {
  const std::uint32_t packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  if constexpr (Bpp == 4) {
    std::memcpy(p, &packed, 4);
  } else {
    p[0] = static_cast<std::uint8_t>(packed);
    p[1] = static_cast<std::uint8_t>(packed >> 8);
    p[2] = static_cast<std::uint8_t>(packed >> 16);
  }
  return packed;
}

// Red, green and blue of pixel `x` into three planes of `width` bytes.
inline void put_planes(std::uint8_t* planes, std::size_t width, std::size_t x, std::uint32_t rgb) {
  planes[x] = static_cast<std::uint8_t>(rgb);
  planes[width + x] = static_cast<std::uint8_t>(rgb >> 8);
  planes[2 * width + x] = static_cast<std::uint8_t>(rgb >> 16);
}

inline __m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// One pixel a step, its bytes in 16-bit lanes: the three distances, the nearest chosen with the
// same ties as the plain predictor, the sum kept to eight bits.
template <int Bpp>
void unfilter_paeth_lanes(std::uint8_t* row, const std::uint8_t* above, std::size_t length) {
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
    a = _mm_add_epi8(x, nearest);  // the low bytes wrap as eight-bit sums; the high ones stay zero
    store_pixel<Bpp>(row + i, a);
    c = b;
  }
}

// Two Paeth rows at once, the second a pixel behind the first: pixel i of `row` in the low lanes
// and pixel i - 1 of `next` in the high ones, whose row above is `row` as it is being unfiltered
// (its pixel i - 1 is the low lanes of the step before, its pixel i - 2 the step before that).
// Two pixels on one chain of dependent steps, in about the time of one.
// With `planes`, each row's pixels are also written out as three planes of `pixels` bytes (red,
// green, blue), at planes[0] for `row` and planes[1] for `next`: the stores are off the chain, so
// they come at no cost, and the reader needs no pass of its own to split the rows.
template <int Bpp>
void unfilter_paeth_two_rows(std::uint8_t* row, const std::uint8_t* above, std::uint8_t* next, std::size_t pixels,
                             std::uint8_t* const* planes = nullptr) {
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  for (std::size_t i = 0; i <= pixels; ++i) {
    const __m128i above_low = i < pixels ? load_pixel<Bpp>(above + i * Bpp) : _mm_setzero_si128();
    const __m128i x_low = i < pixels ? load_pixel<Bpp>(row + i * Bpp) : _mm_setzero_si128();
    const __m128i x_high = i > 0 ? load_pixel<Bpp>(next + (i - 1) * Bpp) : _mm_setzero_si128();
    const __m128i x = _mm_unpacklo_epi64(x_low, x_high);
    const __m128i b = _mm_unpacklo_epi64(above_low, a);
    const __m128i pa_signed = _mm_sub_epi16(b, c);
    const __m128i pb_signed = _mm_sub_epi16(a, c);
    const __m128i pc = abs16(_mm_add_epi16(pa_signed, pb_signed));
    const __m128i pa = abs16(pa_signed), pb = abs16(pb_signed);
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i nearest =
        select(_mm_cmpeq_epi16(smallest, pa), a, select(_mm_cmpeq_epi16(smallest, pb), b, c));
    a = _mm_add_epi8(x, nearest);  // the low bytes wrap as eight-bit sums; the high ones stay zero
    if (i < pixels) {
      const std::uint32_t v = store_pixel<Bpp>(row + i * Bpp, a);
      if (planes) put_planes(planes[0], pixels, i, v);
    }
    if (i > 0) {
      const std::uint32_t v = store_pixel<Bpp>(next + (i - 1) * Bpp, _mm_unpackhi_epi64(a, a));
      if (planes) put_planes(planes[1], pixels, i - 1, v);
    }
    c = b;
  }
}

// The two-row kernel for three-byte pixels with the planes, on processors with SSE4.1: one
// instruction for each absolute value and each choice, a shorter chain than the SSE2 one.
__attribute__((target("sse4.1"))) void unfilter_paeth_two_rgb_rows_sse41(std::uint8_t* row, const std::uint8_t* above,
                                                                         std::uint8_t* next, std::size_t pixels,
                                                                         std::uint8_t* const* planes) {
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  for (std::size_t i = 0; i <= pixels; ++i) {
    const __m128i above_low = i < pixels ? load_pixel<3>(above + i * 3) : _mm_setzero_si128();
    const __m128i x_low = i < pixels ? load_pixel<3>(row + i * 3) : _mm_setzero_si128();
    const __m128i x_high = i > 0 ? load_pixel<3>(next + (i - 1) * 3) : _mm_setzero_si128();
    const __m128i x = _mm_unpacklo_epi64(x_low, x_high);
    const __m128i b = _mm_unpacklo_epi64(above_low, a);
    const __m128i pa_signed = _mm_sub_epi16(b, c);
    const __m128i pb_signed = _mm_sub_epi16(a, c);
    const __m128i pa = _mm_abs_epi16(pa_signed), pb = _mm_abs_epi16(pb_signed);
    const __m128i pc = _mm_abs_epi16(_mm_add_epi16(pa_signed, pb_signed));
    // Left unless it is farther than above or upper left; then above unless it is farther than
    // upper left.
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i b_or_c = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
    const __m128i nearest = _mm_blendv_epi8(a, b_or_c, not_a);
    a = _mm_add_epi8(x, nearest);
    if (i < pixels) put_planes(planes[0], pixels, i, store_pixel<3>(row + i * 3, a));
    if (i > 0) put_planes(planes[1], pixels, i - 1, store_pixel<3>(next + (i - 1) * 3, _mm_unpackhi_epi64(a, a)));
    c = b;
  }
}

// Four Paeth rows at once on AVX2, each a pixel behind the one above it: 64-bit lane k holds pixel
// i - k of rows[k], whose row above is rows[k - 1] (`above` for the first). Lane k's left pixel
// is its own result of the step before, its upper pixel lane k - 1's result of the step before,
// its upper left that lane's result of the step before that. Each row's planes are written as
// its pixels come out.
// One step of the four-row kernel: the lanes' pixels i - k of rows[k]; `Edge` for the steps where
// some lane is before its row's start or past its end, whose pixels read and write nothing.
template <bool Edge>
__attribute__((target("avx2"), always_inline)) inline void paeth_four_step(std::uint8_t* const* rows,
                                                                         const std::uint8_t* above, std::size_t pixels,
                                                                         std::uint8_t* const* planes, std::size_t i,
                                                                         __m256i& a, __m256i& c) {
  const auto pixel = [](const std::uint8_t* p) {
    return static_cast<int>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16);
  };
  const auto in_row = [&](int k) { return !Edge || (i >= static_cast<std::size_t>(k) && i - k < pixels); };
  const auto lane = [&](int k) { return in_row(k) ? pixel(rows[k] + (i - k) * 3) : 0; };
  const int above_px = !Edge || i < pixels ? pixel(above + i * 3) : 0;
  const __m256i x = _mm256_cvtepu8_epi16(_mm_set_epi32(lane(3), lane(2), lane(1), lane(0)));
  const __m256i up = _mm256_cvtepu8_epi16(_mm_cvtsi32_si128(above_px));
  // b: lane 0 the row above, lanes 1-3 the results of lanes 0-2 a step ago.
  const __m256i b = _mm256_blend_epi32(_mm256_permute4x64_epi64(a, _MM_SHUFFLE(2, 1, 0, 0)), up, 0x03);
  const __m256i pa_signed = _mm256_sub_epi16(b, c);
  const __m256i pb_signed = _mm256_sub_epi16(a, c);
  const __m256i pa = _mm256_abs_epi16(pa_signed), pb = _mm256_abs_epi16(pb_signed);
  const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(pa_signed, pb_signed));
  const __m256i not_a = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
  const __m256i b_or_c = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
  const __m256i nearest = _mm256_blendv_epi8(a, b_or_c, not_a);
  a = _mm256_add_epi8(x, nearest);
  const __m256i packed = _mm256_packus_epi16(a, a);
  const std::uint32_t out[4] = {static_cast<std::uint32_t>(_mm256_extract_epi32(packed, 0)),
                                static_cast<std::uint32_t>(_mm256_extract_epi32(packed, 1)),
                                static_cast<std::uint32_t>(_mm256_extract_epi32(packed, 4)),
                                static_cast<std::uint32_t>(_mm256_extract_epi32(packed, 5))};
  for (int k = 0; k < 4; ++k) {
    if (!in_row(k)) continue;
    std::uint8_t* to = rows[k] + (i - k) * 3;
    to[0] = static_cast<std::uint8_t>(out[k]);
    to[1] = static_cast<std::uint8_t>(out[k] >> 8);
    to[2] = static_cast<std::uint8_t>(out[k] >> 16);
    put_planes(planes[k], pixels, i - k, out[k]);
  }
  c = b;
}

// Four Paeth rows at once on AVX2, each a pixel behind the one above it: 64-bit lane k holds pixel
// i - k of rows[k], whose row above is rows[k - 1] (`above` for the first). Lane k's left pixel
// is its own result of the step before, its upper pixel lane k - 1's result of the step before,
// its upper left that lane's result of the step before that; a lane before its row's start holds
// zeros, as the predictor takes the pixels left of a row. Each row's planes are written as its
// pixels come out.
__attribute__((target("avx2"))) void unfilter_paeth_four_rgb_rows_avx2(std::uint8_t* const* rows,
                                                                       const std::uint8_t* above, std::size_t pixels,
                                                                       std::uint8_t* const* planes) {
  __m256i a = _mm256_setzero_si256(), c = _mm256_setzero_si256();
  const std::size_t steps = pixels + 3;
  std::size_t i = 0;
  for (; i < 3 && i < steps; ++i) paeth_four_step<true>(rows, above, pixels, planes, i, a, c);
  for (; i < pixels; ++i) paeth_four_step<false>(rows, above, pixels, planes, i, a, c);
  for (; i < steps; ++i) paeth_four_step<true>(rows, above, pixels, planes, i, a, c);
}

bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool has_sse41() {
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

}  // namespace

bool png_unfilter_two_rows(std::uint8_t* row, const std::uint8_t* above, std::uint8_t* next, std::size_t length,
                           int bpp) {
#if defined(__SSE2__)
  if (bpp == 3 && length % 3 == 0) {
    unfilter_paeth_two_rows<3>(row, above, next, length / 3);
    return true;
  }
  if (bpp == 4 && length % 4 == 0) {
    unfilter_paeth_two_rows<4>(row, above, next, length / 4);
    return true;
  }
#endif
  png_unfilter_row(static_cast<std::uint8_t>(PngFilter::paeth), row, above, length, bpp);
  png_unfilter_row(static_cast<std::uint8_t>(PngFilter::paeth), next, row, length, bpp);
  return true;
}

void png_unfilter_two_rgb_rows(std::uint8_t* row, const std::uint8_t* above, std::uint8_t* next, std::size_t pixels,
                               std::uint8_t* row_planes, std::uint8_t* next_planes) {
#if defined(__SSE2__)
  std::uint8_t* const planes[2] = {row_planes, next_planes};
  if (has_sse41())
    unfilter_paeth_two_rgb_rows_sse41(row, above, next, pixels, planes);
  else
    unfilter_paeth_two_rows<3>(row, above, next, pixels, planes);
#else
  png_unfilter_two_rows(row, above, next, pixels * 3, 3);
  for (std::size_t x = 0; x < pixels; ++x)
    for (int k = 0; k < 3; ++k) {
      row_planes[k * pixels + x] = row[3 * x + k];
      next_planes[k * pixels + x] = next[3 * x + k];
    }
#endif
}

bool png_unfilter_four_rgb_rows(std::uint8_t* const* rows, const std::uint8_t* above, std::size_t pixels,
                                std::uint8_t* const* planes) {
#if defined(__SSE2__)
  if (has_avx2()) {
    unfilter_paeth_four_rgb_rows_avx2(rows, above, pixels, planes);
    return true;
  }
#endif
  (void)rows, (void)above, (void)pixels, (void)planes;
  return false;
}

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
