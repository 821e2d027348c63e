#pragma once
// The black dot-matrix printer that takes graphics in bands of eight dot rows, 120 dots per inch
// across and 72 rows per inch down, on an 8-inch or a 13.6-inch carriage: what the module
// publishes, and its commands.
#include <cstdint>

#include "driver_core/single_pass/device.h"

namespace dotmatrix {

constexpr std::int16_t kXResolution = 120;
constexpr std::int16_t kYResolution = 72;
constexpr std::int16_t kNarrowWidth = 960;  // 8 inches
constexpr std::int16_t kWideWidth = 1632;   // 13.6 inches
constexpr std::int16_t kPageHeight = 720;   // 10 inches
constexpr int kMaxColumns = kWideWidth;     // columns of the band, the scaled line and the error lines
constexpr int kMaxSourceWidth = 1365;       // samples per plane in the 4096-byte line buffer

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kReset = '@';        // ESC @: reset
constexpr std::uint8_t kLineSpacing = 'A';  // ESC A n: line spacing n/72 inch
constexpr std::uint8_t kBandSpacing = 8;    //   one band of eight rows
constexpr std::uint8_t kGraphics = 'L';     // ESC L nL nH, n column bytes: 120 dpi graphics, bit 7 the top pin
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;  // advances one line spacing: the next band
constexpr std::uint8_t kFormFeed = 0x0C;

using namespace driver;

constexpr SinglePassDevice kDevice{
    .module = "drv_dotmatrix",
    .printer = "dot-matrix printer, 120 x 72 dpi, bands of 8 dot rows",
    .x_resolution = kXResolution,
    .y_resolution = kYResolution,
    .max_source_width = kMaxSourceWidth,
    .max_output_width = kMaxColumns,
    .max_reduction = 1,  // every source pixel and line prints at least once: the host reduces larger pictures
    .dither = {.texts = {"No dither selection available."}, .count = 1, .kind = 0},
    .color = {.texts = {"Black output"}, .count = 1, .kind = 0},
    .status = {.texts = {"Printing image."}, .count = 1, .kind = group_kind::kHidden},
    .paper = {.texts = {"A size  8.5x11 inches.", "B size  17x11 inches."},
              .count = 2,
              .kind = group_kind::kOffered | 0x0C},  // 0x0D: offered, entries 0 and 1
    .black_level = {group_kind::kHidden, 0, 0, 0},
    // Pictures start at the left margin and at the paper's current position.
    .publishes_positions = false,
    .papers = {{{kNarrowWidth, kPageHeight}, {kWideWidth, kPageHeight}}},
    .paper_shared_geometry_first = true,  // both entries print 10 inches tall at 120 x 72
    .console = ConsoleUse::handle_zero,
    .function_error = "\nerror in function number\n",
    .reserved4_result = 0,
    .colour_mode = -1,  // black only
    .band = BandForm::columns,
    .band_rows = 8,
};

}  // namespace dotmatrix
