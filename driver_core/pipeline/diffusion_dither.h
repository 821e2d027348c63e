#pragma once
// Error diffusion: each dot compares the pixel's ink density plus the error carried to it with a
// fixed threshold, and passes the whole error of that decision on: 2/8 right, 1/8 two to the
// right, 2/8 below, 1/8 below-left, 1/8 below-right, 1/8 two below. All on unsigned bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver_core/pipeline/bit_order.h"
#include "driver_core/pipeline/spread_below.h"
#include "driver_core/pipeline/sample_remap.h"

namespace driver {

// Error lines: for each plane the line being halftoned (current) and the one below it (next), and
// one spare shared by all planes for the line two below: seven lines for three planes, three for
// a printer of one ink. Moving to the next line exchanges roles, never bytes; the roles are
// indices into `line`.
template <std::size_t LineBytes, std::size_t Planes = 3>
struct DiffusionLines {
  static_assert(LineBytes >= 4);
  static_assert(Planes >= 1 && Planes <= 3);
  // Dot x (from 1) touches positions x - 1 .. x + 2.
  static constexpr int kMaxDots = static_cast<int>(LineBytes) - 3;

  std::uint8_t line[2 * Planes + 1][LineBytes];
  std::uint8_t current[Planes];
  std::uint8_t next[Planes];
  std::uint8_t spare;
};

// Plane p gets lines 2p and 2p + 1, the spare is the last line. The current and next lines are
// cleared; the spare need not be, since every position of it that is read later is written first.
template <std::size_t LineBytes, std::size_t Planes>
void reset_diffusion(DiffusionLines<LineBytes, Planes>& d) {
  for (std::uint8_t p = 0; p < Planes; ++p) {
    d.current[p] = static_cast<std::uint8_t>(2 * p);
    d.next[p] = static_cast<std::uint8_t>(2 * p + 1);
    zero_fill(d.line[d.current[p]], LineBytes);
    zero_fill(d.line[d.next[p]], LineBytes);
  }
  d.spare = static_cast<std::uint8_t>(2 * Planes);
}

// What full ink (density 255) does besides printing: drop the error carried to it, or pass that
// error on as any other dot passes on what is left of its sum.
enum class FullInk : std::uint8_t { drops_error, passes_error };

namespace detail {

// Per density: the value the dot rule adds (1..3 count as 4; full ink is forced over the
// threshold, so what is left of its sum is the error carried in) and the mask that keeps the
// error (none for full ink that drops it).
struct DiffusionInput {
  std::uint16_t add[256];
  std::uint8_t keep[256];
};
constexpr DiffusionInput make_diffusion_input(FullInk full) {
  DiffusionInput t{};
  for (int v = 0; v < 256; ++v) {
    t.add[v] = static_cast<std::uint16_t>(v >= 1 && v <= 3 ? 4 : v == 255 ? 256 : v);
    t.keep[v] = v == 255 && full == FullInk::drops_error ? 0 : 0xFF;
  }
  return t;
}
inline constexpr DiffusionInput kDiffusionInput = make_diffusion_input(FullInk::drops_error);
inline constexpr DiffusionInput kDiffusionPassingFullInk = make_diffusion_input(FullInk::passes_error);
template <FullInk Full>
constexpr const DiffusionInput& diffusion_input() {
  if constexpr (Full == FullInk::drops_error)
    return kDiffusionInput;
  else
    return kDiffusionPassingFullInk;
}

// One line of one plane. With the current line P, the next Q and the spare R, dot x gives an
// error e with a = e / 4 and h = e / 8 and does P[x+1] += a, P[x+2] += h, Q[x] += a, Q[x-1] += h,
// Q[x+1] += h, R[x] = h. The decisions run along the line with the shares for the current line
// carried in registers and added as P is read; the errors are kept, and the lines below are
// updated from them afterwards in one pass. P itself is not written back: it becomes the spare,
// whose positions are all stored before they are read again. A byte read from P never exceeds 250
// (at most 63 + 31 + 31 + 31 from the lines above and 63 + 31 from its own line), so the sums need
// no wrap. An abandoned line still passes on the errors of every dot it decided.
template <FullInk Full, std::size_t LineBytes, std::size_t Planes, class Emit>
inline bool diffuse_line(DiffusionLines<LineBytes, Planes>& d, int plane, const std::uint8_t* v, int count, Emit&& emit) {
  constexpr const DiffusionInput& in = diffusion_input<Full>();
  if (count > DiffusionLines<LineBytes, Planes>::kMaxDots) count = DiffusionLines<LineBytes, Planes>::kMaxDots;
  if (count < 0) count = 0;
  const std::uint8_t pi = d.current[plane];
  const std::uint8_t qi = d.next[plane];
  const std::uint8_t ri = d.spare;
  d.current[plane] = qi;
  d.next[plane] = ri;
  d.spare = pi;  // at once, so the roles stay a permutation of the seven lines even when abandoned
  const std::uint8_t* P = d.line[pi];
  std::uint8_t* Q = d.line[qi];
  std::uint8_t* R = d.line[ri];

  std::uint8_t err[LineBytes];  // err[x]: the error of dot x; 0 beyond the decided dots
  err[0] = 0;
  std::uint32_t a1 = 0;          // a of the dot before
  std::uint32_t h1 = 0, h2 = 0;  // h of the dot before and of the one before that
  auto dot = [&](int x, std::uint8_t value) -> std::uint32_t {
    const std::uint32_t s = in.add[value] + P[x] + h2 + a1;
    const std::uint32_t e = s & in.keep[value];  // s is at most 506: above 255 it prints
    err[x] = static_cast<std::uint8_t>(e);
    h2 = h1;
    h1 = e >> 3;
    a1 = e >> 2;
    return s >> 8;
  };

  bool sent = true;
  int x = 1;
  for (int left = count; left >= 8; left -= 8, x += 8, v += 8) {
    std::uint32_t byte = dot(x, v[0]);
    byte = (byte << 1) | dot(x + 1, v[1]);
    byte = (byte << 1) | dot(x + 2, v[2]);
    byte = (byte << 1) | dot(x + 3, v[3]);
    byte = (byte << 1) | dot(x + 4, v[4]);
    byte = (byte << 1) | dot(x + 5, v[5]);
    byte = (byte << 1) | dot(x + 6, v[6]);
    byte = (byte << 1) | dot(x + 7, v[7]);
    if (!emit(static_cast<std::uint8_t>(byte))) {
      sent = false;
      count = x + 7;
      break;
    }
  }
  if (const int rest = count % 8; sent && rest) {
    std::uint32_t byte = 0;
    for (int j = 0; j < rest; ++j) byte = (byte << 1) | dot(x + j, v[j]);
    sent = emit(static_cast<std::uint8_t>(byte << (8 - rest))) != 0;
  }
  err[count + 1] = 0;
  spread_below(err, count, Q, R);
  return sent;
}

// The three planes of one printed line side by side: plane p in bits 16p .. 16p + 15 of a word,
// the fourth lane empty, so one sequence of word operations decides a dot of every plane.
inline constexpr std::uint64_t kLanes5 = 0x001F001F001F001Full;
inline constexpr int kWordChunk = 256;  // dots per pass through the words, so they stay in cache

// Words for the dots x0 .. x0 + n - 1: per plane the density's addend plus the error carried in
// P[x]; and per plane the error bits the shares use (bits 2..7; none for full ink).
inline void pack_words(const std::uint8_t* const V[3], const std::uint8_t* const P[3], int x0, int n,
                       std::uint64_t* sum, std::uint64_t* keep) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i four = _mm_set1_epi16(4);
  const __m128i full_ink = _mm_set1_epi16(255);
  const __m128i share_bits = _mm_set1_epi16(0x00FC);
  auto interleave = [&](const __m128i (&w)[3], std::uint64_t* to) {
    const __m128i ab_lo = _mm_unpacklo_epi16(w[0], w[1]), c_lo = _mm_unpacklo_epi16(w[2], zero);
    const __m128i ab_hi = _mm_unpackhi_epi16(w[0], w[1]), c_hi = _mm_unpackhi_epi16(w[2], zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi32(ab_lo, c_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2), _mm_unpackhi_epi32(ab_lo, c_lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpacklo_epi32(ab_hi, c_hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 6), _mm_unpackhi_epi32(ab_hi, c_hi));
  };
  for (; i + 8 <= n; i += 8) {
    const int x = x0 + i;
    __m128i t[3], k[3];
    for (int p = 0; p < 3; ++p) {
      __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(V[p] + x - 1)), zero);
      const __m128i carried = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(P[p] + x)), zero);
      const __m128i faint = _mm_and_si128(_mm_cmpgt_epi16(v, zero), _mm_cmplt_epi16(v, four));
      v = _mm_or_si128(_mm_andnot_si128(faint, v), _mm_and_si128(faint, four));  // 1..3 count as 4
      const __m128i full = _mm_cmpeq_epi16(v, full_ink);
      t[p] = _mm_add_epi16(_mm_sub_epi16(v, full), carried);  // full ink adds 256: always a dot
      k[p] = _mm_andnot_si128(full, share_bits);
    }
    interleave(t, sum + i);
    interleave(k, keep + i);
  }
#endif
  for (; i < n; ++i) {
    const int x = x0 + i;
    std::uint64_t t = 0, k = 0;
    for (int p = 0; p < 3; ++p) {
      const std::uint8_t v = V[p][x - 1];
      t |= static_cast<std::uint64_t>(kDiffusionInput.add[v] + P[p][x]) << (16 * p);
      k |= static_cast<std::uint64_t>(kDiffusionInput.keep[v] & 0xFC) << (16 * p);
    }
    sum[i] = t;
    keep[i] = k;
  }
}

// From the decided sums of the dots x0 .. x0 + n - 1 (x0 - 1 a multiple of 8): each plane's dot
// bytes and errors.
inline void unpack_words(const std::uint8_t* const V[3], int x0, int n, const std::uint64_t* sum,
                         std::uint8_t* const err[3], std::uint8_t* const out[3]) {
  int i = 0;
  int g = (x0 - 1) / 8;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i full_ink = _mm_set1_epi16(255);
  const __m128i low_byte = _mm_set1_epi16(0x00FF);
  for (; i + 8 <= n; i += 8, ++g) {
    const int x = x0 + i;
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i + 2));
    const __m128i w2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i + 4));
    const __m128i w3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum + i + 6));
    const __m128i u0 = _mm_unpacklo_epi16(w0, w1), u1 = _mm_unpackhi_epi16(w0, w1);
    const __m128i u2 = _mm_unpacklo_epi16(w2, w3), u3 = _mm_unpackhi_epi16(w2, w3);
    const __m128i v0 = _mm_unpacklo_epi16(u0, u1), v1 = _mm_unpackhi_epi16(u0, u1);
    const __m128i v2 = _mm_unpacklo_epi16(u2, u3), v3 = _mm_unpackhi_epi16(u2, u3);
    const __m128i plane_sum[3] = {_mm_unpacklo_epi64(v0, v2), _mm_unpackhi_epi64(v0, v2), _mm_unpacklo_epi64(v1, v3)};
    for (int p = 0; p < 3; ++p) {
      const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(V[p] + x - 1)), zero);
      const __m128i e = _mm_andnot_si128(_mm_cmpeq_epi16(v, full_ink), _mm_and_si128(plane_sum[p], low_byte));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(err[p] + x), _mm_packus_epi16(e, e));
      const __m128i dots = _mm_slli_epi16(_mm_srli_epi16(plane_sum[p], 8), 15);  // a sum above 255
      out[p][g] = kBitReverse[static_cast<std::size_t>(_mm_movemask_epi8(_mm_packs_epi16(dots, dots)) & 0xFF)];
    }
  }
#endif
  for (; i < n; i += 8, ++g) {
    const int dots = n - i < 8 ? n - i : 8;
    for (int p = 0; p < 3; ++p) {
      std::uint32_t byte = 0;
      for (int j = 0; j < dots; ++j) {
        const std::uint32_t s = static_cast<std::uint32_t>(sum[i + j] >> (16 * p)) & 0xFFFF;
        byte |= (s >> 8) << (7 - j);
        err[p][x0 + i + j] = static_cast<std::uint8_t>(s & kDiffusionInput.keep[V[p][x0 + i + j - 1]]);
      }
      out[p][g] = static_cast<std::uint8_t>(byte);
    }
  }
}

template <std::size_t LineBytes>
inline void diffuse_three_planes(DiffusionLines<LineBytes>& d, const std::uint8_t* densities, int count,
                                 std::uint8_t* const out[3]) {
  if (count > DiffusionLines<LineBytes>::kMaxDots) count = DiffusionLines<LineBytes>::kMaxDots;
  if (count < 0) count = 0;
  // The roles as three single-plane lines in plane order leave them. Plane 1 stores into plane 0's
  // current line and plane 2 into plane 1's; here nothing is stored below until every position of
  // every current line has been read.
  const std::uint8_t* P[3];
  std::uint8_t* Q[3];
  std::uint8_t* R[3];
  const std::uint8_t* V[3];
  for (int p = 0; p < 3; ++p) {
    const std::uint8_t pi = d.current[p];
    const std::uint8_t qi = d.next[p];
    R[p] = d.line[d.spare];
    d.current[p] = qi;
    d.next[p] = d.spare;
    d.spare = pi;
    P[p] = d.line[pi];
    Q[p] = d.line[qi];
    V[p] = densities + static_cast<std::size_t>(p) * static_cast<std::size_t>(count);
  }

  std::uint8_t err_lines[3][LineBytes];
  std::uint8_t* const err[3] = {err_lines[0], err_lines[1], err_lines[2]};
  for (int p = 0; p < 3; ++p) err[p][0] = err[p][count + 1] = 0;
  std::uint64_t sum[kWordChunk];
  std::uint64_t keep[kWordChunk];
  std::uint64_t a1 = 0, h1 = 0, h2 = 0;  // shares of the dot before, per plane
  for (int x0 = 1; x0 <= count; x0 += kWordChunk) {
    const int n = count - x0 + 1 < kWordChunk ? count - x0 + 1 : kWordChunk;
    pack_words(V, P, x0, n, sum, keep);
    // Along the line: no carry crosses a lane, since every lane stays below 512.
    for (int i = 0; i < n; ++i) {
      std::uint64_t t = sum[i] + h2;
#if defined(__GNUC__)
      asm("" : "+r"(t));  // keeps a1 the last addend: the chain from dot to dot is add, and, shift
#endif
      const std::uint64_t s = t + a1;
      sum[i] = s;
      const std::uint64_t e = s & keep[i];
      h2 = h1;
      h1 = (e >> 3) & kLanes5;
      a1 = e >> 2;  // keep holds no lane's bits 0 and 1, so nothing shifts across a lane
    }
    unpack_words(V, x0, n, sum, err, out);
  }
  for (int p = 0; p < 3; ++p) spread_below(err[p], count, Q[p], R[p]);
}

}  // namespace detail

// Buffer form: `count` densities of `plane` into (count + 7) / 8 bytes at `out`.
template <FullInk Full = FullInk::drops_error, std::size_t LineBytes, std::size_t Planes>
inline void dither_diffuse(DiffusionLines<LineBytes, Planes>& d, const std::uint8_t* densities, int count, int plane,
                           std::uint8_t* out) {
  detail::diffuse_line<Full>(d, plane, densities, count, [&out](std::uint8_t b) {
    *out++ = b;
    return true;
  });
}

// Buffer form for the three planes of one printed line at once, plane p's densities at
// densities + p * count and its bytes at out[p]: the same bytes and the same error lines as
// dither_diffuse for planes 0, 1 and 2 in turn, with the three planes' dots decided side by side.
template <std::size_t LineBytes>
inline void dither_diffuse_planes(DiffusionLines<LineBytes>& d, const std::uint8_t* densities, int count,
                                  std::uint8_t* const out[3]) {
  detail::diffuse_three_planes(d, densities, count, out);
}

// Sending form: every byte goes to `put(byte)` (1 sent, 0 abandon) as soon as it is complete.
// Returns 1, or 0 at the first refused byte.
template <FullInk Full = FullInk::drops_error, std::size_t LineBytes, std::size_t Planes, class Put>
inline std::int16_t dither_diffuse_send(DiffusionLines<LineBytes, Planes>& d, const std::uint8_t* densities, int count,
                                        int plane, Put&& put) {
  return detail::diffuse_line<Full>(d, plane, densities, count, [&put](std::uint8_t b) { return put(b) != 0; }) ? 1 : 0;
}

}  // namespace driver
