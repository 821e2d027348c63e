#pragma once
// Sending fixed command bytes through a module's byte channel: every byte through `put` (1 sent,
// 0 abandon), stopping at the first refusal.
#include <cstdint>
#include <initializer_list>

namespace driver {

template <class Put>
inline std::int16_t send_bytes(Put&& put, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes)
    if (!put(b)) return 0;
  return 1;
}

template <class Put>
inline std::int16_t send_bytes(Put&& put, const std::uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i)
    if (!put(bytes[i])) return 0;
  return 1;
}

}  // namespace driver
