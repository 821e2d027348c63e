#pragma once
// The answers of the card dialogue, as typed: a base address in hexadecimal and the switch
// settings in decimal, each at most four characters. An empty answer is 0.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tools::orvcfg {

// Digits 0-9, A-F, a-f, most significant first. FFFF stands for "invalid" and so is never a value.
constexpr std::optional<std::uint16_t> parse_hex(std::string_view text) {
  std::uint32_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return std::nullopt;
    value = (value * 16 + static_cast<std::uint32_t>(digit)) & 0xFFFF;
  }
  if (value == 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Digits 0-9; leading zeros allowed.
constexpr std::optional<std::uint16_t> parse_decimal(std::string_view text) {
  std::uint16_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
  }
  return value;
}

}  // namespace tools::orvcfg
