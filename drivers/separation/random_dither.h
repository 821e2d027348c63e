#pragma once
// The random dither: a noise byte per source pixel and raster line starts an 8-bit sum, each dot
// of the value adds the value to it, and the dot prints when the addition carries out of 8 bits.
// A value therefore prints v/256 of its dots on average, at a random phase; 0 never prints and
// 255 always does. The generator runs on from load across lines, passes and jobs.
#include <cstdint>

#include "drivers/separation/dot_generators.h"

namespace separation {

inline constexpr std::uint16_t kNoiseSeed = 12345;

// noise_state = noise_state x 8325 + 1 (mod 65536); the byte is its low byte XOR its high byte.
constexpr std::uint8_t next_noise(std::uint16_t& noise_state) {
  noise_state = static_cast<std::uint16_t>(noise_state * 8325u + 1u);
  return static_cast<std::uint8_t>(noise_state ^ (noise_state >> 8));
}

// Draws `count` noise bytes into `line`.
inline void draw_noise_line(std::uint16_t& noise_state, std::uint8_t* line, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) line[i] = next_noise(noise_state);
}

// One raster line: `noise` holds a byte per source value. Bytes go out as each is complete, the
// last with its remaining bits 0, then zero bytes until `line_bytes` bytes have gone.
template <BitOrder Order, class Put>
std::int16_t random_sender(const LineWalk& walk, const std::uint8_t* noise, std::uint16_t line_bytes, Put&& put) {
  using B = detail::Bits<Order>;
  const std::uint8_t* const values = walk.values;
  const std::uint16_t* const src = walk.dot_source;
  std::uint32_t source = ~0u;
  std::uint8_t sum = 0, v = 0;
  const auto dot = [&](std::uint32_t k) -> unsigned {
    if (src[k] != source) {
      source = src[k];
      sum = noise[source];
      v = values[source];
    }
    if (v == 255) return 1;
    const unsigned s = sum + v;
    sum = static_cast<std::uint8_t>(s);
    return s >> 8;
  };
  std::uint16_t sent = 0;
  std::uint32_t k = 0;
  for (std::uint32_t n = walk.dots / 8; n > 0; --n, ++sent) {
    unsigned byte = 0;
    for (unsigned j = 0; j < 8; ++j, ++k) byte = B::push(byte, dot(k));
    if (!put(static_cast<std::uint8_t>(byte))) return 0;
  }
  if (const unsigned rest = walk.dots % 8) {
    unsigned byte = 0;
    for (unsigned j = 0; j < rest; ++j, ++k) byte = B::push(byte, dot(k));
    if (!put(static_cast<std::uint8_t>(B::align(byte, rest)))) return 0;
    ++sent;
  }
  for (; sent < line_bytes; ++sent)
    if (!put(0x00)) return 0;
  return 1;
}

}  // namespace separation
