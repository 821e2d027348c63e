/*
 * Turns a converted source line into 128-byte dot rows. The sample table and the newsprint walk
 * are built once per job, ink and noise once per source line, and the row functions run for each
 * printed line, with black taken out last because it needs all three colour rows. Accumulators,
 * noise and generator state belong to the caller and carry results from one call to the next.
 */
#include "drivers/band4/halftone.h"

#include <algorithm>

namespace band4 {

void build_sample_ink(const driver::ToneTable& tone, int bits_per_sample, int tone_shift, std::uint8_t* sample_ink) {
  const int up = 8 - bits_per_sample;
  // At 4 bits, sample 0x1F becomes 0x1F0, is masked to 0xF0 and so reads entry 240.
  for (int s = 0; s < 256; ++s) sample_ink[s] = static_cast<std::uint8_t>(tone.entry[(s << up) & 0xFF] >> tone_shift);
}

void convert_planes(const std::uint8_t* sample_ink, const std::uint8_t* line, int width, std::uint8_t* const ink[3]) {
  for (int p = 0; p < 3; ++p) {
    const std::uint8_t* plane = line + p * width;
    std::uint8_t* out = ink[p];
    for (int i = 0; i < width; ++i) out[i] = sample_ink[plane[i]];
  }
}

Walk make_walk(std::uint16_t x_step, std::uint16_t x_limit) {
  const std::uint32_t d = x_step ? x_limit / x_step : 1;
  return Walk{x_step, x_limit, std::max<std::uint32_t>(d, 1)};
}

void walk_newsprint(const Walk& walk, int source_width, NewsprintWalk& out) {
  std::uint32_t acc = 0;
  int x = 0;
  for (int i = 0; i < source_width && x < kRowDots; ++i) {
    // With limit 3 and step 2 the source pixels cover 2, 1, 2, 1 dots; when the step exceeds the
    // limit, a pixel may get none.
    while (acc < walk.x_limit && x < kRowDots) {
      acc += walk.x_step;
      out.source[x++] = static_cast<std::uint16_t>(i);
    }
    // A full row can stop the inner loop below the limit; the clamp then keeps the unsigned
    // accumulator from wrapping.
    acc -= std::min(acc, walk.x_limit);
  }
  out.dots = static_cast<std::uint16_t>(x);
}

void newsprint_row(const NewsprintWalk& walk, const ScreenTable& table, int screen_row, const std::uint8_t* level,
                   std::uint8_t* row) {
  const std::uint8_t* t = table[static_cast<std::size_t>(screen_row & 3)].data();
  const std::uint16_t* src = walk.source;
  const int full = walk.dots / 8;
  int g = 0;
  for (; g < full; ++g, src += 8)
    row[g] = static_cast<std::uint8_t>((t[level[src[0]]] & 0x80) | (t[level[src[1]]] & 0x40) |
                                       (t[level[src[2]]] & 0x20) | (t[level[src[3]]] & 0x10) |
                                       (t[level[src[4]]] & 0x08) | (t[level[src[5]]] & 0x04) |
                                       (t[level[src[6]]] & 0x02) | (t[level[src[7]]] & 0x01));
  // 1020 dots leave 4 here: they fill bits 7 to 4 and the low bits stay 0.
  if (const int rest = walk.dots % 8) {
    std::uint8_t byte = 0;
    for (int j = 0; j < rest; ++j) byte = static_cast<std::uint8_t>(byte | (t[level[src[j]]] & (0x80 >> j)));
    row[g++] = byte;
  }
  std::fill(row + g, row + kRowBytes, std::uint8_t{0});
}

std::uint32_t fill_noise(std::uint16_t& noise_state, int source_width, std::uint8_t* const noise[3]) {
  std::uint16_t state = noise_state;
  for (int p = 0; p < 3; ++p) {
    std::uint8_t* out = noise[p];
    for (int i = 0; i < source_width; ++i) {
      // From state 12345 the next is 11678 (0x2D9E), which gives the noise byte 0x2D ^ 0x9E =
      // 0xB3.
      state = static_cast<std::uint16_t>(state * kNoiseMultiplier + 1);
      out[i] = static_cast<std::uint8_t>((state & 0xFF) ^ (state >> 8));
    }
  }
  noise_state = state;
  return state & 0x3FFFu;
}

void random_row(const Walk& walk, std::uint32_t& accumulator, const std::uint8_t* ink, std::uint8_t* noise,
                int source_width, std::uint8_t* row) {
  std::uint32_t acc = accumulator / walk.phase_divisor;
  std::uint32_t x = 0;
  std::uint32_t bits = 0;
  for (int i = 0; i < source_width; ++i) {
    // Full ink adds 256: a dot every time, and the gathered noise stays as it was.
    const std::uint32_t add = ink[i] + (ink[i] == 255 ? 1u : 0u);
    std::uint32_t gathered = noise[i];
    while (acc < walk.x_limit) {
      acc += walk.x_step;
      // Noise 200 with ink 100 gives 300: a dot, and 44 stays; the next step reaches 144 and
      // prints nothing.
      const std::uint32_t sum = gathered + add;
      bits = (bits << 1) | (sum >> 8);
      gathered = sum & 0xFF;
      if ((++x & 7) == 0 && x <= kRowDots) row[x / 8 - 1] = static_cast<std::uint8_t>(bits);
    }
    // The loop above ends only at or past the limit, so this needs no clamp.
    acc -= walk.x_limit;
    noise[i] = static_cast<std::uint8_t>(gathered);
  }
  accumulator = acc;
  std::uint32_t g = std::min<std::uint32_t>(x / 8, kRowBytes);
  if (x < kRowDots && (x & 7)) row[g++] = static_cast<std::uint8_t>(bits << (8 - (x & 7)));
  std::fill(row + g, row + kRowBytes, std::uint8_t{0});
}

void extract_black(std::uint8_t (&rows)[kRows][kRowBytes]) {
  for (int i = 0; i < kRowBytes; ++i) {
    // Rows 0xF0, 0xCC and 0xAA share 0x80, which leaves 0x70, 0x4C and 0x2A in colour.
    const std::uint8_t k = rows[kPlane1Row][i] & rows[kPlane2Row][i] & rows[kPlane0Row][i];
    rows[kBlackRow][i] = k;
    rows[kPlane1Row][i] = static_cast<std::uint8_t>(rows[kPlane1Row][i] & ~k);
    rows[kPlane2Row][i] = static_cast<std::uint8_t>(rows[kPlane2Row][i] & ~k);
    rows[kPlane0Row][i] = static_cast<std::uint8_t>(rows[kPlane0Row][i] & ~k);
  }
}

}  // namespace band4
