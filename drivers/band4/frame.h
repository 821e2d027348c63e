#pragma once
// The printer side of the banded four-ink pair on the single-pass frame: each printed line becomes
// four records of one dot row of the band (black, then the inks of planes 1, 2 and 0), the band
// end closes a band of four dot rows, and every byte goes through the polled BIOS channel on
// printer 0. A module is its SinglePassDevice (band4_device) and its Band4Commands.
#include <cstdint>

#include "driver_core/channels/channels.h"
#include "driver_core/command.h"
#include "driver_core/single_pass/frame.h"
#include "drivers/band4/device.h"
#include "drivers/band4/halftone.h"
#include "drivers/band4/stage.h"

namespace band4 {

struct Band4State {
  // Four dot rows in record order: black, plane 1, plane 2, plane 0; bit 7 of byte 0 leftmost.
  std::uint8_t ink_buffer[kRows][kRowBytes];
  std::uint8_t records_sent;  // records of the line in progress that went out
};

// The header with `code` and the row's 128 bytes, each cleared once it is sent.
template <const Band4Commands& C, class Page>
inline std::int16_t send_record(Page& p, std::uint8_t code, std::uint8_t* row) {
  if (!driver::send_command(p.put, C.record_start) || !p.put(code) || !driver::send_command(p.put, C.record_count))
    return 0;
  for (int i = 0; i < kRowBytes; ++i) {
    if (!p.put(row[i])) return 0;
    row[i] = 0;
  }
  return 1;
}

template <const Band4Commands& C>
inline constexpr auto kBand4Printer = driver::printer
    .channel<driver::PolledBiosChannel>()
    .stage<Band4Stage>()
    .state<Band4State>()
    // Rows left over from a record abandoned part-way do not reach the new job.
    .begin_page([](auto& p) -> std::int16_t {
      p.state = Band4State{};
      return 1;
    })
    .raster_line([](auto& p, Band4Stage::Line& line) -> std::int16_t {
      Band4State& s = p.state;
      line.halftone(s.ink_buffer);
      extract_black(s.ink_buffer);
      s.records_sent = 0;
      for (int row = 0; row < kRows; ++row) {
        if (!send_record<C>(p, record_code(p.band.row(), row), s.ink_buffer[row])) return 0;
        ++s.records_sent;
      }
      return 1;
    })
    // A band opens with the first record that went out, so a line cut short by Esc still has its
    // band closed at EndJob.
    .band_open([](auto& p) -> bool { return p.band.open() || p.state.records_sent != 0; })
    .band([](auto& p) -> std::int16_t {
      p.state.records_sent = 0;
      return driver::send_command(p.put, C.band_end);
    })
    .next_pass([](auto& p) -> std::int16_t {
      p.stage.restart_screen();
      return 1;
    });

template <const driver::SinglePassDevice& D, const Band4Commands& C>
const driver::ModuleImage& band4_module_image() {
  return driver::single_pass_module_image<D, kBand4Printer<C>>();
}

}  // namespace band4
