#pragma once
// How each separation printer frames its page: the command bytes, the length of a raster line
// and the bit order of its dots. One decoder reads them all.
//
// This table is written out again, not taken from the modules' descriptions: a virtual printer is
// a model of the printer, so a wrong byte in a module shows up as a stream the printer refuses
// instead of being decoded by the same mistake.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "driver_core/command.h"
#include "printers/ink_page.h"

namespace printers {

using driver::Command;
constexpr Command code(std::initializer_list<std::uint8_t> list) { return driver::cmd(list); }

struct SeparationFraming {
  std::string_view module;
  Command page_start;    // first NextPass, before the first ink
  Command pass_switch;   // every later NextPass: the paper goes back to the top for the next ink
  Command line_header;   // opens every raster line
  Command line_end;      // closes every raster line and moves the paper one line
  Command page_end;      // EndJob
  int device_line_bytes;  // data bytes of every line; 0: counted lines, the header is followed by
                          // the count in two bytes, low byte first
  BitOrder bit_order;
};

inline constexpr SeparationFraming separation_framings[] = {
    {.module = "drv_sep300_4paper",
     .page_start = code({0x11}),
     .pass_switch = code({0x1B, 0x25, 0x45}),  // ESC % E
     .line_header = code({0x1B, 0x4B}),        // ESC K count-lo count-hi, then the bytes
     .line_end = code({0x0A}),                 // LF
     .page_end = code({0x1B, 0x35}),           // ESC 5
     .device_line_bytes = 0,
     .bit_order = BitOrder::msb_first},
    {.module = "drv_sep300_3320",
     .pass_switch = code({0x00, 0x0B}),
     .line_header = code({0x00, 0x1D}),
     .page_end = code({0x00, 0x0C}),
     .device_line_bytes = 415,
     .bit_order = BitOrder::msb_first},
    {.module = "drv_sep300_2592",
     .pass_switch = code({0x0B}),
     .line_header = code({0x1D}),
     .page_end = code({0x0C}),
     .device_line_bytes = 324,
     .bit_order = BitOrder::msb_first},
    {.module = "drv_sep200_2048",
     .pass_switch = code({0x0B}),
     .line_header = code({0x1D}),
     .page_end = code({0x0C}),
     .device_line_bytes = 256,
     .bit_order = BitOrder::lsb_first},
    {.module = "drv_sep203_1728",
     .pass_switch = code({0x0B}),
     .line_header = code({0x1D}),
     .page_end = code({0x0C}),
     .device_line_bytes = 216,
     .bit_order = BitOrder::msb_first},
    {.module = "drv_sep200_1600",
     .page_start = code({0x02}),
     .pass_switch = code({0x0C}),
     .line_header = code({0x1B, 0x4B, 0x00, 0xD8}),  // the count 216, always the same
     .page_end = code({0x04}),
     .device_line_bytes = 216,
     .bit_order = BitOrder::msb_first},
};

constexpr const SeparationFraming* find_separation_framing(std::string_view module) {
  for (const auto& f : separation_framings)
    if (f.module == module) return &f;
  return nullptr;
}

}  // namespace printers
