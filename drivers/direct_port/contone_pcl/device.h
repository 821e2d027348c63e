#pragma once
// The continuous-tone printer at 240 dpi that scales the picture itself: it takes each source
// line as one grey plane or three light planes of 8-bit samples, after a raster header that gives
// the printed and the source size. What the module publishes, and its commands.
#include <cstdint>

#include "driver_core/single_pass/device.h"

namespace contone_pcl {

constexpr std::int16_t kResolution = 240;
constexpr std::int16_t kPageWidth = 1800;   // 7.5 inches
constexpr std::int16_t kPageHeight = 2440;  // about 10.2 inches

// color_options entries.
enum ColorMode : std::int8_t { kBlack = 0, kFullColor = 1 };

inline constexpr driver::SinglePassDevice kDevice{
    .module = "drv_contone_pcl",
    .printer = "continuous-tone printer, 240 dpi",
    .x_resolution = kResolution,
    .y_resolution = kResolution,
    .max_source_width = 1365,  // the 4096-byte line buffer
    .max_output_width = kPageWidth,
    .dither = {{"No dither selection available."}, 1, 0, 0},
    .color = {{"Black output.", "Full color output."}, 2, 1, kFullColor},
    .status = {{"Printing image."}, 1, 2, 0},
    .black_level = {2, 0, 0, 0},
    .device_setting = {1, 1, 1, 99},  // the number of copies
    .layout = {.reads_position = true, .extra_lines = 1},  // the job header carries the position
    .papers = {{{kPageWidth, kPageHeight, kResolution, kResolution}}},  // SelectPaper writes the resolution with the page
    .paper_entries = 1,
    .console = driver::ConsoleUse::kept_handle,
    .banner = "initialize printer\n\r",
    .function_error = "\nerror in function number\n",
    .reserved4_result = 0,
    .colour_mode = kFullColor,
};

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kReset[] = {kEsc, 'E'};                       // ESC E
constexpr std::uint8_t kResolutionPrefix[] = {kEsc, '*', 't'};       // ESC * t 240 $: raster resolution
constexpr std::uint8_t kResolutionFinal = '$';
constexpr std::uint8_t kCopiesPrefix[] = {kEsc, '&', 'l', '0', 'e'};  // ESC & l 0 e n X: no top margin, n copies
constexpr std::uint8_t kCopiesFinal = 'X';
constexpr std::uint8_t kLeftMargin[] = {kEsc, '&', 'a', '0', 'L'};  // ESC & a 0 L: left margin at column 0
constexpr std::uint8_t kCursorPrefix[] = {kEsc, '*', 'p'};          // ESC * p X x Y Y: cursor in 1/300 inch
// Raster header: ESC h 2 T 01 00 starts raster mode; ESC h 2 T 00 mode is followed by four
// little-endian words: printed width and height in 1/720 inch, source width and height.
constexpr std::uint8_t kRasterStart[] = {kEsc, 'h', '2', 'T', 0x01, 0x00};
constexpr std::uint8_t kRasterImage[] = {kEsc, 'h', '2', 'T', 0x00};
constexpr std::uint8_t kModeColour = 1;
constexpr std::uint8_t kModeGrey = 2;
constexpr std::uint8_t kFormFeed = 0x0C;

// The cursor of ESC * p counts from the page's corner in 1/300 inch; the printable area starts
// 60 dots in and 100 dots down at 240 dpi.
constexpr int kCursorUnitsPerInch = 300;
constexpr int kMarginLeft = 60;
constexpr int kMarginTop = 100;
// Sizes of the raster header in 1/720 inch: 3 per printed dot.
constexpr int kHeaderUnitsPerDot = 3;

}  // namespace contone_pcl
