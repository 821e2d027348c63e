#pragma once
// A fixed printer command of a device description: up to 16 bytes, sent through a byte channel
// and stopping at the first refusal. Size 0 where the printer has no such command.
#include <array>
#include <cstdint>
#include <initializer_list>

namespace driver {

struct Command {
  static constexpr std::size_t kCapacity = 16;
  std::array<std::uint8_t, kCapacity> bytes{};
  std::uint8_t size = 0;
  constexpr bool empty() const { return size == 0; }
};

constexpr Command cmd(std::initializer_list<std::uint8_t> list) {
  Command c;
  for (std::uint8_t b : list) c.bytes[c.size++] = b;
  return c;
}

template <class Put>
inline std::int16_t send_command(Put&& put, const Command& c) {
  for (std::uint8_t i = 0; i < c.size; ++i)
    if (!put(c.bytes[i])) return 0;
  return 1;
}

}  // namespace driver
