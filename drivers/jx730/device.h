#pragma once
// The four-ink colour ink-jet at 180 x 180 dpi on the printer BIOS: what the module publishes,
// its paper, and the bytes of its command stream.
#include <cstdint>

#include "driver_core/single_pass/device.h"

namespace jx730 {

// color_options entries.
enum ColorMode : std::int8_t { kFullColor = 0, kBlackAndWhite = 1, kBlackWithUndercolor = 2 };

inline constexpr driver::SinglePassDevice kDevice{
    .module = "drv_jx730",
    .printer = "Sharp JX-730",
    .x_resolution = 180,
    .y_resolution = 180,
    .max_source_width = 1024,
    .max_output_width = 2448,  // the 15-inch roll
    .dither = {.texts = {"Newsprint dither", "Diffusion dither"}, .count = 2, .selection = 1},
    .color = {.texts = {"Full color output ", "Black and white output ", "Black with undercolor "}, .count = 3},
    .status = {.texts = {"Printing image ... "}, .count = 1, .kind = 0},
    .paper = {.texts = {"A size - 8.5x11 inches ", "B size - 11x17 inches ", "10 inch wide roll paper ",
                        "15 inch wide roll paper "},
              .count = 4},
    .papers = {{
        {1350, 1800},  // A size: 7.5 x 10 inches printable
        {1800, 2880},  // B size: 10 x 16
        {1620, 3240},  // 10-inch roll: 9 x 18
        {2448, 4896},  // 15-inch roll: 13.6 x 27.2
    }},
    .banner = "Sharp JX-730 printer driver installed.\r\n",
    .function_error = "\nERROR in function number to printer\n",
    .colour_mode = kFullColor,
    // The printer collects four printed lines and prints them as one group.
    .band = driver::BandForm::records,
    .band_rows = 4,
};

// Commands.
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kInkBlock = 'I';      // ESC 'I' code n2 n1 n0 data: one ink of one line
constexpr std::uint8_t kGroupAdvance = 'A';  // ESC 'A': print the group of four lines, move the paper
// The code byte of an ink block: the line's position in its group ('0'..'3') + 4 * ink.
constexpr std::uint8_t ink_code(std::uint8_t row, int ink) { return static_cast<std::uint8_t>('0' + row + 4 * ink); }

// Inks: 0 black; 1, 2 and 3 carry the densities of source planes 1, 2 and 0.
constexpr int kBlackInk = 0;
// Under black, plane 1's ink stays on the even pixels of each byte and plane 0's on the odd ones.
constexpr std::uint8_t kEvenPixels = 0xAA;  // pixels 0, 2, 4, 6 (bit 7 is the leftmost)
constexpr std::uint8_t kOddPixels = 0x55;

}  // namespace jx730
