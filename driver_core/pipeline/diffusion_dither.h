#pragma once
// Error diffusion: each dot compares the pixel's ink density plus the error carried to it with a
// fixed threshold, and passes the whole error of that decision on: 2/8 right, 1/8 two to the
// right, 2/8 below, 1/8 below-left, 1/8 below-right, 1/8 two below. All on unsigned bytes.
#include <cstddef>
#include <cstdint>

#include "driver_core/pipeline/sample_remap.h"

namespace driver {

// Seven error lines: for each of the planes 0, 1, 2 the line being halftoned (current) and the one
// below it (next), and one spare shared by all planes for the line two below. Moving to the next
// line exchanges roles, never bytes; the roles are indices into `line`.
template <std::size_t LineBytes>
struct DiffusionLines {
  static_assert(LineBytes >= 4);
  // Dot x (from 1) touches positions x - 1 .. x + 2.
  static constexpr int kMaxDots = static_cast<int>(LineBytes) - 3;

  std::uint8_t line[7][LineBytes];
  std::uint8_t current[3];
  std::uint8_t next[3];
  std::uint8_t spare;
};

// Plane p gets lines 2p and 2p + 1, the spare is line 6. The current and next lines are cleared;
// the spare need not be, since every position of it that is read later is written first.
template <std::size_t LineBytes>
void reset_diffusion(DiffusionLines<LineBytes>& d) {
  for (std::uint8_t p = 0; p < 3; ++p) {
    d.current[p] = static_cast<std::uint8_t>(2 * p);
    d.next[p] = static_cast<std::uint8_t>(2 * p + 1);
    zero_fill(d.line[d.current[p]], LineBytes);
    zero_fill(d.line[d.next[p]], LineBytes);
  }
  d.spare = 6;
}

namespace detail {

// One line of one plane. With the current line P, the next Q and the spare R, dot x gives an
// error e with a = e / 4 and h = e / 8 and does P[x+1] += a, P[x+2] += h, Q[x] += a, Q[x-1] += h,
// Q[x+1] += h, R[x] = h. The shares for the current line are carried in registers and added as P
// is read, and each Q position is completed in one pass once its three shares are known; P itself
// is not written back, since it becomes the spare, whose positions are all stored before they are
// read again. A byte read from P never exceeds 250 (at most 63 + 31 + 31 + 31 from the lines above
// and 63 + 31 from its own line), so the sums need no wrap.
template <std::size_t LineBytes, class Emit>
inline bool diffuse_line(DiffusionLines<LineBytes>& d, int plane, const std::uint8_t* v, int count, Emit&& emit) {
  if (count > DiffusionLines<LineBytes>::kMaxDots) count = DiffusionLines<LineBytes>::kMaxDots;
  const std::uint8_t pi = d.current[plane];
  const std::uint8_t qi = d.next[plane];
  const std::uint8_t ri = d.spare;
  d.current[plane] = qi;
  d.next[plane] = ri;
  // The line just read becomes the spare at once, so the roles stay a permutation of the seven
  // lines even when the line is abandoned.
  d.spare = pi;
  const std::uint8_t* P = d.line[pi];
  std::uint8_t* Q = d.line[qi];
  std::uint8_t* R = d.line[ri];

  std::uint32_t a1 = 0;  // a of the dot before
  std::uint32_t h1 = 0;  // h of the dot before
  std::uint32_t h2 = 0;  // h of the dot two before
  auto dot = [&](int x, std::uint32_t value) -> std::uint32_t {
    if (value - 1u < 3u) value = 4;  // densities 1..3 count as 4
    std::uint32_t s = value + P[x] + h2 + a1;
    if (value == 255) s = 256;       // full ink always prints and passes nothing on
    const std::uint32_t e = s & 0xFF;  // s is at most 504: above 255 it prints and keeps s - 256
    const std::uint32_t a = e >> 2;
    const std::uint32_t h = e >> 3;
    Q[x - 1] = static_cast<std::uint8_t>(Q[x - 1] + h2 + a1 + h);
    R[x] = static_cast<std::uint8_t>(h);
    h2 = h1;
    h1 = h;
    a1 = a;
    return s >> 8;
  };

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
    if (!emit(static_cast<std::uint8_t>(byte))) return false;
  }
  if (const int rest = count > 0 ? count % 8 : 0) {
    std::uint32_t byte = 0;
    for (int j = 0; j < rest; ++j) byte = (byte << 1) | dot(x + j, v[j]);
    x += rest;
    if (!emit(static_cast<std::uint8_t>(byte << (8 - rest)))) return false;
  }
  // The last two positions of the next line get the shares still pending.
  Q[x - 1] = static_cast<std::uint8_t>(Q[x - 1] + h2 + a1);
  Q[x] = static_cast<std::uint8_t>(Q[x] + h1);
  return true;
}

}  // namespace detail

// Buffer form: `count` densities of `plane` into (count + 7) / 8 bytes at `out`.
template <std::size_t LineBytes>
inline void dither_diffuse(DiffusionLines<LineBytes>& d, const std::uint8_t* densities, int count, int plane,
                           std::uint8_t* out) {
  detail::diffuse_line(d, plane, densities, count, [&out](std::uint8_t b) {
    *out++ = b;
    return true;
  });
}

// Sending form: every byte goes to `put(byte)` (1 sent, 0 abandon) as soon as it is complete.
// Returns 1, or 0 at the first refused byte.
template <std::size_t LineBytes, class Put>
inline std::int16_t dither_diffuse_send(DiffusionLines<LineBytes>& d, const std::uint8_t* densities, int count,
                                        int plane, Put&& put) {
  return detail::diffuse_line(d, plane, densities, count, [&put](std::uint8_t b) { return put(b) != 0; }) ? 1 : 0;
}

}  // namespace driver
