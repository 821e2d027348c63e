#pragma once
// The two halftones of the separation printers. Each decides every dot of one raster line of the
// ink in progress, walking across the converted line with the horizontal accumulator, and sends
// every byte through `put(byte)` (1 sent, 0 abandon) as soon as it is complete. Nothing of the
// raster line is held in memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace separation {

// Where dot 0 of a byte goes.
enum class BitOrder : std::uint8_t {
  msb_first,  // dot x is bit 7 - (x mod 8) of byte x div 8
  lsb_first,  // dot x is bit x mod 8 of byte x div 8
};

// One raster line to decide: the ink values of the pass (one per source pixel), the step factors
// of the walk across, and the dots the line carries. The walk stops after `dots` dots, so a line
// never carries more than its geometry says.
struct LineWalk {
  const std::uint8_t* values;
  std::uint16_t value_count;
  std::uint16_t x_step;
  std::uint16_t x_limit;
  std::uint16_t dots;
};

// Dots one walk across `value_count` values produces, counted no further than `limit` (so that
// step factors outside the scaling range cannot keep it counting).
constexpr std::uint32_t walk_dots(std::uint16_t x_step, std::uint16_t x_limit, std::uint16_t value_count,
                                  std::uint32_t limit) {
  std::uint32_t acc = 0, dots = 0;
  for (std::uint32_t i = 0; i < value_count; ++i) {
    if (x_step == 0 && x_limit > 0) return limit + 1;
    while (acc < x_limit) {
      if (++dots > limit) return dots;
      acc += x_step;
    }
    acc -= x_limit;
  }
  return dots;
}

// The screen position of the pass in progress: a row 0..5 of the cell and a byte position 0..2 of
// the 24-dot pattern row.
struct ScreenPhase {
  std::uint8_t row;
  std::uint8_t column;
};

// Largest screen offset a value may carry: 6 x level 36.
inline constexpr std::uint8_t kScreenValueMax = 216;

namespace detail {

template <BitOrder Order>
struct Bits {
  static constexpr unsigned first = Order == BitOrder::msb_first ? 0x80u : 0x01u;
  static constexpr unsigned last = Order == BitOrder::msb_first ? 0x01u : 0x80u;
  static constexpr unsigned advance(unsigned mask) { return Order == BitOrder::msb_first ? mask >> 1 : mask << 1; }
  // Adds one dot to a byte being filled from its first dot on.
  static constexpr unsigned push(unsigned byte, unsigned dot) {
    return Order == BitOrder::msb_first ? (byte << 1) | dot : (byte >> 1) | (dot << 7);
  }
  // A byte that took `filled` (1..7) dots, moved to where those dots belong.
  static constexpr unsigned align(unsigned byte, unsigned filled) {
    return Order == BitOrder::msb_first ? byte << (8 - filled) : byte >> (8 - filled);
  }
};

// How many dots the next value of the walk makes; the accumulator moves on to the next value.
inline std::uint32_t next_run(std::uint32_t& acc, std::uint32_t x_step, std::uint32_t x_limit) {
  std::uint32_t n = 0;
  while (acc < x_limit) {
    ++n;
    acc += x_step;
  }
  acc -= x_limit;
  return n;
}

}  // namespace detail

// The newsprint screen. `screen` is the 666-byte pattern table in the module's bit order; a value
// v reads byte 3v + 3 x row + column of it, so a multiple of 6 reads its level's row and any other
// value up to 216 reads on linearly. The byte position moves on after every completed byte and is
// left where the line stopped; a partly filled last byte does not move it. The row is the frame's.
template <BitOrder Order, class Put>
std::int16_t screen_sender(const LineWalk& walk, const std::uint8_t* screen, ScreenPhase& phase, Put&& put) {
  using B = detail::Bits<Order>;
  const std::uint32_t x_step = walk.x_step, x_limit = walk.x_limit;
  const std::uint8_t* row = screen + 3u * phase.row;
  unsigned column = phase.column;
  unsigned mask = B::first, byte = 0;
  std::uint32_t acc = 0, left = walk.dots;
  for (std::uint32_t i = 0; i < walk.value_count && left > 0; ++i) {
    std::uint32_t n = std::min(detail::next_run(acc, x_step, x_limit), left);
    left -= n;
    const std::uint8_t* at = row + 3u * std::min(walk.values[i], kScreenValueMax);
    unsigned pattern = at[column];
    for (; n > 0; --n) {
      byte |= pattern & mask;
      if (mask == B::last) {
        if (!put(static_cast<std::uint8_t>(byte))) {
          phase.column = static_cast<std::uint8_t>(column);
          return 0;
        }
        byte = 0;
        mask = B::first;
        column = column == 2 ? 0 : column + 1;
        pattern = at[column];
      } else {
        mask = B::advance(mask);
      }
    }
  }
  phase.column = static_cast<std::uint8_t>(column);
  if (mask != B::first && !put(static_cast<std::uint8_t>(byte))) return 0;
  return 1;
}

// The carries of the diffusion: for the line being printed, the line below and the line two below.
// Dot x of a line works at position x + 1, so a line of d dots touches positions 0 to d + 2.
template <std::size_t RowBytes>
struct ErrorRows {
  static_assert(RowBytes >= 3);
  static constexpr std::size_t max_dots = RowBytes - 3;
  std::uint8_t current[RowBytes];
  std::uint8_t next[RowBytes];
  std::uint8_t spare[RowBytes];
};

// Error diffusion on bytes. A dot prints when its value plus the carry at its position passes 255;
// the remaining error goes 1/4 right, 1/4 below, and 1/8 each two right, below left, below right
// and two below (a store there, not an addition). Values 1 to 3 count as 4, so a faint ink still
// builds up to a dot; 255 always prints and passes on an error of 255 whatever its carry. The rows
// move up by copying and are never cleared: carries run on into the next pass and job.
template <BitOrder Order, std::size_t RowBytes, class Put>
std::int16_t diffusion_sender(const LineWalk& walk, ErrorRows<RowBytes>& rows, Put&& put) {
  using B = detail::Bits<Order>;
  const std::uint32_t dots = std::min<std::uint32_t>(walk.dots, ErrorRows<RowBytes>::max_dots);
  std::uint8_t* const cur = rows.current;
  std::uint8_t* const nxt = rows.next;
  std::uint8_t* const spare = rows.spare;
  std::memcpy(cur, nxt, dots + 1);
  std::memcpy(nxt, spare, dots + 1);

  // The additions to the rows are carried in registers and written once per position:
  // c1 and c2 are what dots already decided add to cur[p] and cur[p + 1]; below is what they add
  // to nxt[p - 1] so far, and h_prev is the eighth of the previous dot.
  std::uint32_t c1 = 0, c2 = 0, below = 0, h_prev = 0;
  std::uint32_t p = 1;
  const auto settle = [&] {  // the additions still pending after the dot at p - 1
    nxt[p - 1] = static_cast<std::uint8_t>(nxt[p - 1] + below);
    nxt[p] = static_cast<std::uint8_t>(nxt[p] + h_prev);
    cur[p] = static_cast<std::uint8_t>(cur[p] + c1);
    cur[p + 1] = static_cast<std::uint8_t>(cur[p + 1] + c2);
  };

  const std::uint32_t x_step = walk.x_step, x_limit = walk.x_limit;
  std::uint32_t acc = 0, left = dots;
  unsigned byte = 0, filled = 0;
  for (std::uint32_t i = 0; i < walk.value_count && left > 0; ++i) {
    std::uint32_t n = std::min(detail::next_run(acc, x_step, x_limit), left);
    left -= n;
    std::uint32_t v = walk.values[i];
    if (v - 1 < 3) v = 4;
    // A full value prints whatever its carry and passes on 255: force the sum to 511.
    const std::uint32_t full = v == 255 ? 0x1FF : 0;
    for (; n > 0; --n, ++p) {
      const std::uint32_t carried = (cur[p] + c1) & 0xFF;
      const std::uint32_t s = (v + carried) | full;
      const std::uint32_t e = s & 0xFF;  // s - 256 when the dot prints, s when it does not
      const std::uint32_t a = e >> 2, h = e >> 3;
      cur[p] = static_cast<std::uint8_t>(carried);
      nxt[p - 1] = static_cast<std::uint8_t>(nxt[p - 1] + below + h);
      below = h_prev + a;
      h_prev = h;
      c1 = c2 + a;
      c2 = h;
      spare[p] = static_cast<std::uint8_t>(h);
      byte = B::push(byte, s >> 8);
      if (++filled == 8) {
        if (!put(static_cast<std::uint8_t>(byte))) {
          ++p;
          settle();
          return 0;
        }
        byte = 0;
        filled = 0;
      }
    }
  }
  settle();
  if (filled != 0 && !put(static_cast<std::uint8_t>(B::align(byte, filled)))) return 0;
  return 1;
}

}  // namespace separation
