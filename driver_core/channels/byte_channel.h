#pragma once
// What every printer channel of a module is: a byte sink that answers 1 when the byte was taken
// and 0 when the user pressed Esc (or the printer refused it). Every caller stops at the first 0
// and passes the 0 up. A channel that moves whole lines at once (a card's DMA path, a port burst)
// also offers `put_block`; for the others `put_block` below sends the block byte by byte.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace driver {

template <class C>
concept ByteChannel = requires(const C& c, std::uint8_t byte) {
  { c(byte) } -> std::convertible_to<std::int16_t>;
};

// A channel with a block form of its own: 1 when all `count` bytes went out, else 0.
template <class C>
concept BlockChannel = ByteChannel<C> && requires(const C& c, const std::uint8_t* bytes, std::uint16_t count) {
  { c.put_block(bytes, count) } -> std::convertible_to<std::int16_t>;
};

// A channel that can send a run of bytes in one step with every effect of sending them one by
// one (`put_run`: 1 when all went, 0 at the first refusal, as the byte loop would stop).
template <class C>
concept RunChannel = ByteChannel<C> && requires(const C& c, const std::uint8_t* bytes, std::uint16_t count) {
  { c.put_run(bytes, count) } -> std::convertible_to<std::int16_t>;
};

// `count` bytes through the channel: its own block form where it has one, else its run form, else
// byte by byte, stopping at the first refusal.
template <ByteChannel C>
inline std::int16_t put_block(const C& channel, const std::uint8_t* bytes, std::uint16_t count) {
  if constexpr (BlockChannel<C>) {
    return channel.put_block(bytes, count);
  } else if constexpr (RunChannel<C>) {
    return channel.put_run(bytes, count);
  } else {
    for (std::uint16_t i = 0; i < count; ++i)
      if (!channel(bytes[i])) return 0;
    return 1;
  }
}

// Fixed command bytes through any byte sink, stopping at the first refusal.
template <class Put>
inline std::int16_t send_bytes(Put&& put, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes)
    if (!put(b)) return 0;
  return 1;
}

template <class Put>
inline std::int16_t send_bytes(Put&& put, const std::uint8_t* bytes, int count) {
  if constexpr (RunChannel<std::remove_cvref_t<Put>>) {
    for (int at = 0; at < count; at += 0xFFFF) {
      const int n = count - at < 0xFFFF ? count - at : 0xFFFF;
      if (!put.put_run(bytes + at, static_cast<std::uint16_t>(n))) return 0;
    }
    return 1;
  }
  for (int i = 0; i < count; ++i)
    if (!put(bytes[i])) return 0;
  return 1;
}

}  // namespace driver
