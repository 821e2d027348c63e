#pragma once
// Where dot 0 of a raster byte goes, and the table that turns one order into the other.
#include <array>
#include <cstddef>
#include <cstdint>

namespace driver {

enum class BitOrder : std::uint8_t {
  msb_first,  // dot x is bit 7 - (x mod 8) of byte x div 8
  lsb_first,  // dot x is bit x mod 8 of byte x div 8
};

// Every byte with its bits in reverse order (bit 0 becomes bit 7, bit 1 bit 6, ...).
inline constexpr std::array<std::uint8_t, 256> kBitReverse = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    int r = 0;
    for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
    t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(r);
  }
  return t;
}();

constexpr std::uint8_t reverse_bits(std::uint8_t v) { return kBitReverse[v]; }

}  // namespace driver
