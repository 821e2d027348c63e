#pragma once
// The escape-sequence raster colour ink-jet at 180 dpi on the printer BIOS: what the module
// publishes, and the commands of its raster language.
#include <cstdint>

#include "driver_core/single_pass/device.h"

namespace paintjet {

constexpr std::int16_t kResolution = 180;   // dots per inch, across and down
constexpr std::int16_t kPageWidth = 1440;   // 8 inches, for both paper entries
constexpr std::int16_t kPageHeight = 1710;  // 9.5 inches

// color_options and paper_sizes entries.
enum ColorMode : std::int8_t { kFullColor = 0, kBlackAndWhite = 1 };
enum PaperEntry : std::int8_t { kPlainPaper = 0, kTransparency = 1 };

inline constexpr driver::SinglePassDevice kDevice{
    .module = "drv_paintjet",
    .printer = "HP PaintJet",
    .x_resolution = kResolution,
    .y_resolution = kResolution,
    .max_source_width = 1440,
    .max_output_width = 1440,
    .dither = {.texts = {"Newsprint dither.", "Diffusion dither."}, .count = 2, .selection = 1},
    .color = {.texts = {"Full color output", "Black and white output"}, .count = 2},
    .status = {.texts = {"Single pass printer"}, .count = 1, .kind = 0},
    .paper = {.texts = {"8.5x11 inch paper", "8.5x11 inch transparency"}, .count = 2},
    .layout = {.reads_position = true, .extra_lines = 1},  // the set-up sends the positions as cursor moves
    .papers = {{{kPageWidth, kPageHeight}}},
    .paper_choice = driver::PaperChoice::fixed,  // paper and transparency print on the same page
    .banner = "HP PaintJet printer driver installed.\r\n",
    .function_error = "\nERROR in function number to printer\n",
    .colour_mode = kFullColor,
};

constexpr std::uint8_t kEsc = 0x1B;
// Commands; those with a number take it in ASCII decimal between the prefix and the final letter.
constexpr std::uint8_t kTransparencyMode[] = {kEsc, '&', 'k', '3', 'W'};  // ESC & k 3 W: print on transparency
constexpr std::uint8_t kRasterResolution[] = {kEsc, '*', 't'};            // ESC * t n R: dots per inch
constexpr std::uint8_t kPlanesPerRow[] = {kEsc, '*', 'r'};                // ESC * r n U: 3 colour planes or 1
constexpr std::uint8_t kRasterWidth[] = {kEsc, '*', 'r'};                 // ESC * r n S: dots per row
constexpr std::uint8_t kHorizontalPosition[] = {kEsc, '&', 'a'};          // ESC & a n H: decipoints from the margin
constexpr std::uint8_t kVerticalOffset[] = {kEsc, '*', 'b'};              // ESC * b n Y: raster lines down
constexpr std::uint8_t kStartRaster[] = {kEsc, '*', 'r', '1', 'A'};       // ESC * r 1 A: at the current position
constexpr std::uint8_t kTransfer[] = {kEsc, '*', 'b'};                    // ESC * b n V / W: n bytes of a plane
constexpr std::uint8_t kPlaneFollows = 'V';                              // more planes of this row follow
constexpr std::uint8_t kRowEnds = 'W';                                   // last plane: the row is complete
constexpr std::uint8_t kEndRaster[] = {kEsc, '*', 'r', 'B'};              // ESC * r B
constexpr std::uint8_t kReset[] = {kEsc, 'E'};                            // ESC E

constexpr int kDecipointsPerDot = 4;  // 720 per inch at 180 dots per inch

}  // namespace paintjet
