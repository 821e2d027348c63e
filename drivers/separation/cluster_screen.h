#pragma once
// The 8 x 8 clustered screens: a threshold per dot of the cell, turned into one pattern byte per
// level and row, and the sender that prints a raster line through them.
#include <array>
#include <cstddef>
#include <cstdint>

#include "drivers/separation/dot_generators.h"

namespace separation {

using ClusterMatrix = std::array<std::array<std::uint8_t, 8>, 8>;

// Pattern bytes, level-major: byte 8 x L + row has bit 7 - c set exactly when L reaches the
// threshold of column c of that row. A dot at column x reads bit 7 - (x mod 8) on a printer that
// packs the first dot in bit 7, and bit x mod 8 on one that packs it in bit 0 (which mirrors the
// printed cell).
template <std::size_t Levels>
constexpr std::array<std::uint8_t, Levels * 8> cluster_patterns(const ClusterMatrix& thresholds) {
  std::array<std::uint8_t, Levels * 8> patterns{};
  for (std::size_t level = 0; level < Levels; ++level)
    for (std::size_t row = 0; row < 8; ++row) {
      unsigned byte = 0;
      for (std::size_t c = 0; c < 8; ++c)
        if (level >= thresholds[row][c]) byte |= 0x80u >> c;
      patterns[level * 8 + row] = static_cast<std::uint8_t>(byte);
    }
  return patterns;
}

// One raster line through a clustered screen: value v prints with level v >> level_shift on the
// screen row of the line. The line's dots go out in bytes as each is complete, the last one with
// its remaining bits 0, then zero bytes until `line_bytes` bytes have gone.
template <BitOrder Order, class Put>
std::int16_t cluster_screen_sender(const LineWalk& walk, const std::uint8_t* patterns, unsigned row,
                                   unsigned level_shift, std::uint16_t line_bytes, Put&& put) {
  using B = detail::Bits<Order>;
  const std::uint8_t* const values = walk.values;
  const std::uint16_t* src = walk.dot_source;
  const std::uint8_t* const at_row = patterns + row;
  const auto dot = [&](unsigned j) { return at_row[8u * (values[src[j]] >> level_shift)] & B::bit(j); };
  std::uint16_t sent = 0;
  for (std::uint32_t k = walk.dots / 8; k > 0; --k, src += 8, ++sent) {
    const unsigned byte = dot(0) | dot(1) | dot(2) | dot(3) | dot(4) | dot(5) | dot(6) | dot(7);
    if (!put(static_cast<std::uint8_t>(byte))) return 0;
  }
  if (const unsigned rest = walk.dots % 8) {
    unsigned byte = 0;
    for (unsigned j = 0; j < rest; ++j) byte |= dot(j);
    if (!put(static_cast<std::uint8_t>(byte))) return 0;
    ++sent;
  }
  for (; sent < line_bytes; ++sent)
    if (!put(0x00)) return 0;
  return 1;
}

}  // namespace separation
