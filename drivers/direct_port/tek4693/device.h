#pragma once
// The packet-protocol colour printer that takes the picture at its source size, three 8-bit light
// samples a pixel, and scales and renders it itself: what the module publishes and the packet codes.
#include <cstdint>

#include "driver_core/single_pass/device.h"

namespace tek4693 {

constexpr int kMaxSourceWidth = 1024;  // pixels in the 3072-byte line buffer
constexpr std::uint8_t kShapeSteps = 32;  // the header's pixel shape counts in 1/32 of a line's height

inline constexpr driver::SinglePassDevice kDevice{
    .module = "drv_tek4693",
    .printer = "Tektronix 4693D",
    .x_resolution = 139,
    .y_resolution = 139,
    .max_source_width = kMaxSourceWidth,
    .max_output_width = kMaxSourceWidth,
    .dither = {{"No dither selection available."}, 1, 0, 0},
    .color = {{"Greyscale output", "3-color output", "4-color output"}, 3, 1, 2},
    .status = {{"Sending image."}, 1, 2, 0},
    .paper = {{"A size       8.5x11 inches", "Legal size   8.5x14 inches", "A4 size      210x297 mm", "Special size 210x356 mm"},
              4, 0x3D, 0},
    .black_level = {2, 0, 0, 0},
    // Accepted at BeginJob; no byte of the protocol carries it.
    .device_setting = {1, 1, 1, 63},
    .publishes_positions = false,
    // The printer scales the picture from the header's lines per page and pixel shape; the module
    // sends every source line once, with no walk of its own.
    .layout = {.reads_position = false, .shape_steps = kShapeSteps},
    // Printable area in dots; the resolution is the same both ways.
    .papers = {{{1130, 1154, 139, 139}, {998, 1308, 122, 122}, {1070, 1220, 129, 129}, {983, 1328, 118, 118}}},
    .banner = "Driver for Tektronix 4693D installed\n\r",
    .function_error = "\nerror in function number\n",
    .reserved4_result = 0,
};

// Packet codes.
constexpr std::uint8_t kStartCode = 0x05;
constexpr std::uint8_t kLineEnd = 0x02;
constexpr std::uint8_t kEndCode = 0x01;

constexpr std::uint8_t kWhite = 0xFF;  // a light sample of blank paper

}  // namespace tek4693
