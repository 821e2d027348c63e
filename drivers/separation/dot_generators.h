#pragma once
// The two halftones of the separation printers. Each decides every dot of one raster line of the
// ink in progress, walking across the converted line with the horizontal accumulator, and sends
// every byte through `put(byte)` (1 sent, 0 abandon) as soon as it is complete. Nothing of the
// raster line is held in memory.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver_core/pipeline/bit_order.h"
#include "driver_core/pipeline/ordered_dither.h"
#include "driver_core/pipeline/spread_below.h"

namespace separation {

using driver::BitOrder;
using driver::ScreenPhase;

// The walk across a line: an accumulator starts at 0; for each value in turn, while it is below
// x_limit (unsigned) one dot takes that value and x_step is added; then x_limit is subtracted and
// the next value is taken. The walk is the same for every raster line of a job, so it is made once
// into `dot_source`, the value index of every dot; the dot generators then read it back per dot.
// Returns the dots made, counting no further than `limit` + 1 (so that step factors outside the
// scaling range cannot keep it walking); `dot_source`, when given, takes at most `limit` entries.
constexpr std::uint32_t walk_across(std::uint16_t x_step, std::uint16_t x_limit, std::uint16_t value_count,
                                    std::uint32_t limit, std::uint16_t* dot_source = nullptr) {
  std::uint32_t acc = 0, dots = 0;
  for (std::uint32_t i = 0; i < value_count; ++i) {
    if (x_step == 0 && x_limit > 0) return limit + 1;
    while (acc < x_limit) {
      if (dots == limit) return limit + 1;
      if (dot_source) dot_source[dots] = static_cast<std::uint16_t>(i);
      ++dots;
      acc += x_step;
    }
    acc -= x_limit;
  }
  return dots;
}

// One raster line to decide: the ink values of the pass (one per source pixel), the value index
// of every dot from the walk across, and the dots the line carries.
struct LineWalk {
  const std::uint8_t* values;
  const std::uint16_t* dot_source;
  std::uint16_t dots;
};


// Largest screen offset a value may carry: 6 x level 36.
inline constexpr std::uint8_t kScreenValueMax = 216;

namespace detail {

template <BitOrder Order>
struct Bits {
  // The bit of dot j (0..7) of a byte.
  static constexpr unsigned bit(unsigned j) { return Order == BitOrder::msb_first ? 0x80u >> j : 1u << j; }
  // Adds one dot to a byte being filled from its first dot on.
  static constexpr unsigned push(unsigned byte, unsigned dot) {
    return Order == BitOrder::msb_first ? (byte << 1) | dot : (byte >> 1) | (dot << 7);
  }
  // A byte that took `filled` (1..7) dots, moved to where those dots belong.
  static constexpr unsigned align(unsigned byte, unsigned filled) {
    return Order == BitOrder::msb_first ? byte << (8 - filled) : byte >> (8 - filled);
  }
};

}  // namespace detail

// The newsprint screen. `screen` is the 666-byte pattern table in the module's bit order; a value
// v reads byte 3v + 3 x row + column of it, so a multiple of 6 reads its level's row and any other
// value up to 216 reads on linearly. The byte position moves on after every completed byte and is
// left where the line stopped; a partly filled last byte does not move it. The row is the frame's.
template <BitOrder Order, class Put>
std::int16_t screen_sender(const LineWalk& walk, const std::uint8_t* screen, ScreenPhase& phase, Put&& put) {
  using B = detail::Bits<Order>;
  const std::uint8_t* const values = walk.values;
  const std::uint16_t* src = walk.dot_source;
  const std::uint8_t* const row = screen + 3u * phase.row;
  unsigned column = phase.column;
  // Within one byte every dot reads the same byte position of its value's pattern row.
  const auto dot = [&](const std::uint8_t* at, unsigned j) {
    return at[3u * std::min(values[src[j]], kScreenValueMax)] & B::bit(j);
  };
  for (std::uint32_t k = walk.dots / 8; k > 0; --k, src += 8) {
    const std::uint8_t* at = row + column;
    const unsigned byte = dot(at, 0) | dot(at, 1) | dot(at, 2) | dot(at, 3) | dot(at, 4) | dot(at, 5) | dot(at, 6) |
                          dot(at, 7);
    if (!put(static_cast<std::uint8_t>(byte))) {
      phase.column = static_cast<std::uint8_t>(column);
      return 0;
    }
    column = column == 2 ? 0 : column + 1;
  }
  phase.column = static_cast<std::uint8_t>(column);
  if (const unsigned rest = walk.dots % 8) {
    unsigned byte = 0;
    for (unsigned j = 0; j < rest; ++j) byte |= dot(row + column, j);
    if (!put(static_cast<std::uint8_t>(byte))) return 0;
  }
  return 1;
}

// The carries of the diffusion: for the line being printed, the line below and the line two below.
// Dot x of a line works at position x + 1, so a line of d dots touches positions 0 to d + 2.
// What the diffusion works with for an ink value: the value in the low byte (1 to 3 count as 4,
// so a faint ink still builds up to a dot) and, in the high byte, 0xFF for a full value, which
// prints whatever its carry and passes on an error of 255.
inline constexpr auto kDiffusionInk = [] {
  std::array<std::uint16_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) t[v] = static_cast<std::uint16_t>((v >= 1 && v <= 3 ? 4 : v) | (v == 255 ? 0xFF00 : 0));
  return t;
}();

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

  // The carries of the current row are read only by the line that holds them: the next line's move
  // overwrites every position it reads. So what a dot passes right stays in registers (a_prev and
  // h_prev are the quarter and eighth of the previous dot, h_prev2 the eighth of the one before),
  // and the per-dot loop does nothing else but keep each dot's error. The rows below take their
  // shares afterwards in one pass over those errors, whose byte sums come out the same.
  std::uint8_t a_prev = 0, h_prev = 0, h_prev2 = 0;
  std::uint32_t p = 1;
  // The error of the dot at position q is errors[q]; position 0 and the one after the last dot
  // decided have none, and so pass on nothing.
  std::uint8_t errors[RowBytes];
  errors[0] = 0;
  // The row below and the one two below take the shares of the dots decided so far.
  const auto settle = [&] {
    const std::uint32_t decided = p - 1;
    errors[decided + 1] = 0;
    driver::spread_below(errors, static_cast<int>(decided), nxt, spare);
  };

  const std::uint8_t* const values = walk.values;
  const std::uint16_t* src = walk.dot_source;
  // One dot at position p; returns 1 when it prints. All sums are byte sums, as the rows hold them;
  // the one dependency from dot to dot is the quarter passed right, so it is added last.
  const auto decide = [&](std::uint8_t ink) -> std::uint32_t {
    const std::uint16_t code = kDiffusionInk[ink];
    const std::uint8_t v = static_cast<std::uint8_t>(code), full = static_cast<std::uint8_t>(code >> 8);
    const std::uint8_t carried = static_cast<std::uint8_t>(static_cast<std::uint8_t>(cur[p] + h_prev2) + a_prev);
    std::uint8_t e = 255;  // the sum less 256 when the dot prints, the sum when it does not
    std::uint32_t dot = 1;
    // Full ink comes in runs, so the branch keeps it out of the carry's way at little cost.
    if (!full) [[likely]]
      dot = __builtin_add_overflow(v, carried, &e);
    h_prev2 = h_prev;
    h_prev = static_cast<std::uint8_t>(e >> 3);
    a_prev = static_cast<std::uint8_t>(e >> 2);
    errors[p] = e;
    ++p;
    return dot;
  };
  for (std::uint32_t k = dots / 8; k > 0; --k, src += 8) {
    unsigned byte = 0;
#pragma GCC unroll 8
    for (unsigned j = 0; j < 8; ++j) byte = B::push(byte, decide(values[src[j]]));
    if (!put(static_cast<std::uint8_t>(byte))) {
      settle();
      return 0;
    }
  }
  const unsigned filled = dots % 8;
  unsigned byte = 0;
  for (unsigned j = 0; j < filled; ++j) byte = B::push(byte, decide(values[src[j]]));
  settle();
  if (filled != 0 && !put(static_cast<std::uint8_t>(B::align(byte, filled)))) return 0;
  return 1;
}

}  // namespace separation
