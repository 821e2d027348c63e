#pragma once
// The continuous-tone printer at 160 dpi that takes every printed line as three planes of 8-bit
// light samples, the driver scaling the picture: what the module publishes, and its commands.
#include <cstdint>

#include "driver_core/single_pass/device.h"

namespace contone_fs {

constexpr std::int16_t kResolution = 160;
constexpr std::int16_t kPageWidth = 1280;   // 8 inches
constexpr std::int16_t kPageHeight = 2640;  // 16.5 inches

inline constexpr driver::SinglePassDevice kDevice{
    .module = "drv_contone_fs",
    .printer = "continuous-tone printer, 160 dpi",
    .x_resolution = kResolution,
    .y_resolution = kResolution,
    .max_source_width = 1365,  // the 4096-byte line buffer
    .max_output_width = kPageWidth,
    .max_reduction = 1,  // every source sample and line prints at least once: the host reduces first
    .dither = {{"No dither selection available."}, 1, 0, 0},
    // Both texts held, one published, selection 1: the full-colour path is the one that runs.
    .color = {{"Black output", "Full color output"}, 1, 0, 1, 2},
    .status = {{"Printing image."}, 1, 2, 0},
    .black_level = {2, 0, 0, 0},
    .device_setting = {0, 1, 1, 1},  // published, without effect on the stream
    .layout = {.reads_position = true, .extra_lines = 1},  // the job header carries the position
    .papers = {{{kPageWidth, kPageHeight, kResolution, kResolution}}},  // SelectPaper writes the resolution with the page
    .paper_entries = 1,
    .console = driver::ConsoleUse::kept_handle,
    .banner = "initialize printer\n\r",
    .function_error = "\nerror in function number\n",
    .reserved4_result = 0,
    .colour_mode = 1,
};

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kFs = 0x1C;
constexpr std::uint8_t kBackslash = 0x5C;

// Job header; the numbers go between the pieces in ASCII decimal.
constexpr std::uint8_t kReset[] = {kEsc, 'c', '1'};                                              // ESC c 1: reset
constexpr std::uint8_t kSetup[] = {kFs, 'y', '0', ',', '2', ',', '8', ',', '1', ',', '1', '.'};  // FS y 0,2,8,1,1.: 8-bit planes
constexpr std::uint8_t kOriginPrefix[] = {kFs, 'e'};                                             // FS e X , Y , 0 . : origin in dots
constexpr std::uint8_t kOriginSuffix[] = {',', '0', '.'};
constexpr std::uint8_t kFormat[] = {kFs, 'v', '4', '.'};                                         // FS v 4 .
constexpr std::uint8_t kImagePrefix[] = {kFs, kBackslash};                                       // FS \ w , h , 0,1/1,1/1,. : image size
constexpr std::uint8_t kImageSuffix[] = {',', '0', ',', '1', '/', '1', ',', '1', '/', '1', ',', '.'};
// Trailer: ESC \ - ends the image, ESC \ . ends the job.
constexpr std::uint8_t kTrailer[] = {kEsc, kBackslash, '-', kEsc, kBackslash, '.'};

}  // namespace contone_fs
