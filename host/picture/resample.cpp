#include "host/picture/resample.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/picture/picture_error.h"

namespace host {
namespace {

// Weights are fixed point with this many fraction bits and sum to exactly 1 per new pixel.
constexpr int weight_bits = 14;
constexpr std::uint32_t weight_one = 1u << weight_bits;

// For each new index along one axis, the source indices it covers and their weights.
struct AxisWeights {
  std::vector<int> first;             // first source index of new index i
  std::vector<int> start;             // offset of its weights in `weights`, one extra at the end
  std::vector<std::uint16_t> weights;

  int count(int i) const { return start[i + 1] - start[i]; }
  const std::uint16_t* of(int i) const { return weights.data() + start[i]; }
};

// New pixel i covers [i * from, (i + 1) * from) and source pixel j covers [j * to, (j + 1) * to)
// on a common integer scale. Each weight is the rounded running sum minus the one before, so
// rounding never makes the total drift from `weight_one`.
AxisWeights make_weights(int from, int to) {
  AxisWeights axis;
  axis.first.resize(to);
  axis.start.resize(to + 1);
  for (int i = 0; i < to; ++i) {
    const std::int64_t begin = std::int64_t{i} * from;
    const std::int64_t end = begin + from;
    const int j0 = static_cast<int>(begin / to);
    const int j1 = static_cast<int>((end - 1) / to);
    axis.first[i] = j0;
    axis.start[i] = static_cast<int>(axis.weights.size());
    std::int64_t covered = 0;
    std::uint32_t given = 0;
    for (int j = j0; j <= j1; ++j) {
      const std::int64_t lo = std::max(begin, std::int64_t{j} * to);
      const std::int64_t hi = std::min(end, std::int64_t{j + 1} * to);
      covered += hi - lo;
      const auto total = static_cast<std::uint32_t>((covered * weight_one + from / 2) / from);
      axis.weights.push_back(static_cast<std::uint16_t>(total - given));
      given = total;
    }
  }
  axis.start[to] = static_cast<int>(axis.weights.size());
  return axis;
}

// The weights of one axis laid out with the same number of taps for every new index (the most
// any has), the missing ones zero: a loop of a fixed count the compiler unrolls. A zero weight
// adds nothing, so the sums are those of the ragged layout; the source line has `taps` samples of
// slack at its end for the reads the zero weights make past it.
struct FixedTaps {
  int taps = 0;
  std::vector<int> first;
  std::vector<std::uint16_t> weights;  // taps per new index
};

FixedTaps fixed_taps(const AxisWeights& axis) {
  FixedTaps fixed;
  const int to = static_cast<int>(axis.first.size());
  for (int i = 0; i < to; ++i) fixed.taps = std::max(fixed.taps, axis.count(i));
#if defined(__SSE2__)
  if (fixed.taps < 4) fixed.taps = 4;  // resample_across_four
#endif
  fixed.first = axis.first;
  fixed.weights.assign(static_cast<std::size_t>(to) * fixed.taps, 0);
  for (int i = 0; i < to; ++i) std::copy_n(axis.of(i), axis.count(i), fixed.weights.begin() + std::ptrdiff_t{i} * fixed.taps);
  return fixed;
}

// One source line resampled across, each value in 1/256 steps of a sample (0..65280); `Taps` 0
// takes the count from `across`.
template <int Taps>
void resample_across(const std::uint8_t* line, int source_width, const FixedTaps& across, int width, std::uint16_t* out) {
  const int taps = Taps ? Taps : across.taps;
  for (int p = 0; p < Picture::plane_count; ++p) {
    const std::uint8_t* in = line + static_cast<std::size_t>(source_width) * p;
    const std::uint16_t* w = across.weights.data();
    for (int i = 0; i < width; ++i, w += taps) {
      const std::uint8_t* s = in + across.first[i];
      std::uint32_t sum = 0;
      for (int k = 0; k < taps; ++k) sum += std::uint32_t{w[k]} * s[k];
      *out++ = static_cast<std::uint16_t>((sum + (1u << (weight_bits - 9))) >> (weight_bits - 8));
    }
  }
}

#if defined(__SSE2__)
// Up to four taps, padded to four: four new pixels a step, each one's four source samples and
// four weights multiplied and summed in pairs by one instruction, the pairs added, rounded and
// shifted as the plain loop does (weights are at most weight_one, which fits a signed 16-bit lane).
void resample_across_four(const std::uint8_t* line, int source_width, const FixedTaps& across, int width,
                          std::uint16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(1 << (weight_bits - 9));
  const __m128i bias32 = _mm_set1_epi32(0x8000);
  const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
  const auto four = [](const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int>(v);
  };
  for (int p = 0; p < Picture::plane_count; ++p) {
    const std::uint8_t* in = line + static_cast<std::size_t>(source_width) * p;
    const std::uint16_t* w = across.weights.data();
    const int* first = across.first.data();
    int i = 0;
    for (; i + 4 <= width; i += 4, w += 16, out += 4) {
      const __m128i samples = _mm_set_epi32(four(in + first[i + 3]), four(in + first[i + 2]), four(in + first[i + 1]),
                                            four(in + first[i]));
      const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(samples, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
      const __m128i high =
          _mm_madd_epi16(_mm_unpackhi_epi8(samples, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8)));
      const __m128 low_f = _mm_castsi128_ps(low), high_f = _mm_castsi128_ps(high);
      const __m128i even = _mm_castps_si128(_mm_shuffle_ps(low_f, high_f, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(low_f, high_f, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128i sums = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(even, odd), round), weight_bits - 8);
      // 0..65280 to 16 bits: shifted into the signed range for the saturating pack, back after.
      const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(sums, bias32), zero), bias16);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    }
    for (; i < width; ++i, w += 4) {
      const std::uint8_t* s = in + first[i];
      std::uint32_t sum = 0;
      for (int k = 0; k < 4; ++k) sum += std::uint32_t{w[k]} * s[k];
      *out++ = static_cast<std::uint16_t>((sum + (1u << (weight_bits - 9))) >> (weight_bits - 8));
    }
  }
}
#endif

using AcrossFn = void (*)(const std::uint8_t*, int, const FixedTaps&, int, std::uint16_t*);

AcrossFn across_for(int taps) {
  switch (taps) {
    case 1: return resample_across<1>;
    case 2: return resample_across<2>;
    case 3: return resample_across<3>;
#if defined(__SSE2__)
    case 4: return resample_across_four;
#else
    case 4: return resample_across<4>;
#endif
    case 5: return resample_across<5>;
    case 6: return resample_across<6>;
    case 7: return resample_across<7>;
    case 8: return resample_across<8>;
    default: return resample_across<0>;
  }
}

}  // namespace

struct LineResampler::State {
  int source_width;
  FixedTaps across;
  AcrossFn across_fn;
  AxisWeights down;
  std::function<void(std::uint8_t*)> next_source_line;
  std::vector<std::uint8_t> source_line;
  // Consecutive new lines share at most their boundary source line, so one cached line of the
  // across pass is enough to do that pass once per source line.
  std::vector<std::uint16_t> cached;
  int cached_y = -1;
  std::vector<std::uint32_t> sum;
  int next = 0;
};

LineResampler::LineResampler(int source_width, int source_height, int width, int height,
                             std::function<void(std::uint8_t*)> next_source_line)
    : state_(std::make_unique<State>()) {
  if (source_width <= 0 || source_height <= 0) throw PictureError("cannot resample a picture without pixels");
  if (width <= 0 || height <= 0) throw PictureError("picture has no pixels");
  State& s = *state_;
  s.source_width = source_width;
  s.across = fixed_taps(make_weights(source_width, width));
  s.across_fn = across_for(s.across.taps);
  s.down = make_weights(source_height, height);
  s.next_source_line = std::move(next_source_line);
  s.source_line.resize(static_cast<std::size_t>(source_width) * Picture::plane_count + s.across.taps);
  s.cached.resize(static_cast<std::size_t>(width) * Picture::plane_count);
  s.sum.resize(s.cached.size());
}

LineResampler::~LineResampler() = default;

void LineResampler::next_line(std::uint8_t* out) {
  State& s = *state_;
  const int i = s.next++;
  const int width = static_cast<int>(s.cached.size() / Picture::plane_count);
  std::fill(s.sum.begin(), s.sum.end(), 0);
  const std::uint16_t* w = s.down.of(i);
  for (int k = 0, n = s.down.count(i); k < n; ++k) {
    const int y = s.down.first[i] + k;
    // Source lines come in order; each new line needs the next ones, or the last one again.
    while (s.cached_y < y) {
      s.next_source_line(s.source_line.data());
      ++s.cached_y;
      if (s.cached_y == y) s.across_fn(s.source_line.data(), s.source_width, s.across, width, s.cached.data());
    }
    const std::uint32_t weight = w[k];
    for (std::size_t v = 0; v < s.sum.size(); ++v) s.sum[v] += weight * s.cached[v];
  }
  // sum is in 1/256 sample steps times weight_one.
  constexpr int shift = weight_bits + 8;
  for (std::size_t v = 0; v < s.sum.size(); ++v) out[v] = static_cast<std::uint8_t>((s.sum[v] + (1u << (shift - 1))) >> shift);
}

Picture resample(const Picture& source, int width, int height) {
  if (source.empty()) throw PictureError("cannot resample a picture without pixels");
  Picture result(width, height);
  int y = 0;
  LineResampler lines(source.width(), source.height(), width, height, [&](std::uint8_t* line) {
    std::memcpy(line, source.line(y++), source.line_size());
  });
  for (int i = 0; i < height; ++i) lines.next_line(result.line(i));
  return result;
}

}  // namespace host
