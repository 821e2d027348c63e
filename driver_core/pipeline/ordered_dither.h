#pragma once
// The newsprint halftone: one line of ink densities of one plane to one line of dots, one bit per
// dot, most significant bit first. Each plane walks the screen from its own row and byte position.
#include <array>
#include <cstddef>
#include <cstdint>

#include "driver_core/pipeline/screen_patterns.h"

namespace driver {

// Where a plane stands in the screen: a row 0..5 and a byte position 0..2 of the 24-dot row.
struct ScreenPhase {
  std::uint8_t row;
  std::uint8_t column;
};

struct ScreenState {
  ScreenPhase plane[3];
};

inline constexpr ScreenPhase kScreenStart[3] = {{2, 2}, {1, 2}, {2, 1}};

inline void reset_screen(ScreenState& s) {
  for (int p = 0; p < 3; ++p) s.plane[p] = kScreenStart[p];
}

// What a line does to its plane's byte position: every line starts where the plane started
// (kept), or the next line goes on from the byte position this one reached (carried; a partly
// filled last byte does not advance it).
enum class ColumnPhase : std::uint8_t { kept, carried };

// The pattern byte for every density at each row and byte position: ScreenPatterns looked up
// through the density's level once here, so a dot costs one lookup and one bit test.
constexpr std::array<std::array<std::uint8_t, 256>, kScreenLevelBytes> make_density_screen() {
  std::array<std::array<std::uint8_t, 256>, kScreenLevelBytes> t{};
  for (int position = 0; position < kScreenLevelBytes; ++position)
    for (int v = 0; v < 256; ++v)
      t[static_cast<std::size_t>(position)][static_cast<std::size_t>(v)] =
          ScreenPatterns[static_cast<std::size_t>(screen_offset(static_cast<std::uint8_t>(v)) + position)];
  return t;
}
inline constexpr auto density_screen = make_density_screen();

namespace detail {

// One line through the screen; `emit(byte)` returns false to abandon the line, which then leaves
// the phases untouched.
template <class Emit>
inline bool screen_line(ScreenPhase& phase, ColumnPhase mode, const std::uint8_t* v, int count, Emit&& emit) {
  const int row_base = phase.row * kScreenRowBytes;
  int column = phase.column;
  for (int left = count; left >= 8; left -= 8, v += 8) {
    const std::uint8_t* t = density_screen[static_cast<std::size_t>(row_base + column)].data();
    const std::uint8_t byte = static_cast<std::uint8_t>((t[v[0]] & 0x80) | (t[v[1]] & 0x40) | (t[v[2]] & 0x20) |
                                                        (t[v[3]] & 0x10) | (t[v[4]] & 0x08) | (t[v[5]] & 0x04) |
                                                        (t[v[6]] & 0x02) | (t[v[7]] & 0x01));
    if (!emit(byte)) return false;
    column = column == kScreenRowBytes - 1 ? 0 : column + 1;
  }
  if (const int rest = count > 0 ? count % 8 : 0) {
    const std::uint8_t* t = density_screen[static_cast<std::size_t>(row_base + column)].data();
    std::uint8_t byte = 0;
    for (int j = 0; j < rest; ++j) byte = static_cast<std::uint8_t>(byte | (t[v[j]] & (0x80 >> j)));
    if (!emit(byte)) return false;
  }
  phase.row = static_cast<std::uint8_t>(phase.row == kScreenRows - 1 ? 0 : phase.row + 1);
  if (mode == ColumnPhase::carried) phase.column = static_cast<std::uint8_t>(column);
  return true;
}

}  // namespace detail

// Buffer form: `count` densities of `plane` into (count + 7) / 8 bytes at `out`.
inline void dither_ordered(ScreenState& s, const std::uint8_t* densities, int count, int plane, std::uint8_t* out,
                           ColumnPhase mode = ColumnPhase::kept) {
  detail::screen_line(s.plane[plane], mode, densities, count, [&out](std::uint8_t b) {
    *out++ = b;
    return true;
  });
}

// Sending form: every byte goes to `put(byte)` (1 sent, 0 abandon) as soon as it is complete.
// Returns 1, or 0 at the first refused byte.
template <class Put>
inline std::int16_t dither_ordered_send(ScreenState& s, const std::uint8_t* densities, int count, int plane, Put&& put,
                                        ColumnPhase mode = ColumnPhase::carried) {
  return detail::screen_line(s.plane[plane], mode, densities, count, [&put](std::uint8_t b) { return put(b) != 0; })
             ? 1
             : 0;
}

}  // namespace driver
