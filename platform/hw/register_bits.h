#pragma once
// Named bit fields of 8-bit device registers. A register's typed view says which bits mean what
// (and with which polarity); code and tests then read `DmaMode{v}.auto_initialise()` instead of
// `v & 0x10`.
#include <cstdint>

namespace platform::hw {

// `Width` bits of a register starting at bit `Shift`.
template <unsigned Shift, unsigned Width = 1>
struct Bits {
  static_assert(Shift + Width <= 8, "a field lies inside its byte");
  static constexpr std::uint8_t kMask = static_cast<std::uint8_t>(((1u << Width) - 1u) << Shift);
  static constexpr unsigned get(std::uint8_t reg) { return (reg & kMask) >> Shift; }
  static constexpr bool test(std::uint8_t reg) { return (reg & kMask) != 0; }
  static constexpr std::uint8_t put(unsigned value) { return static_cast<std::uint8_t>((value << Shift) & kMask); }
};

}  // namespace platform::hw
