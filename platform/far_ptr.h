#pragma once
// A real-mode far pointer: 16-bit offset and 16-bit segment, linear address segment * 16 + offset.
#include <bit>
#include <cstdint>

namespace platform {

static_assert(std::endian::native == std::endian::little, "memory words are stored little-endian in place");

struct FarPtr {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;

  constexpr std::uint32_t linear() const { return (std::uint32_t{segment} << 4) + offset; }
  constexpr std::uint32_t as_dword() const { return (std::uint32_t{segment} << 16) | offset; }
  static constexpr FarPtr from_dword(std::uint32_t v) {
    return FarPtr{static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v >> 16)};
  }
  constexpr bool operator==(const FarPtr&) const = default;
};

// A far pointer as it lies in memory: offset word, then segment word.
struct FarPtrWords {
  std::uint16_t offset;
  std::uint16_t segment;
};
static_assert(sizeof(FarPtrWords) == 4);

}  // namespace platform
