#pragma once
// What drv_orvane does beside the separation frame: it learns its printer number from the card's
// configuration file, renders every raster line into a page-wide transfer buffer and hands the
// buffer to the card as one DMA block, and opens every pass with a page header of its own.
#include <cstdint>

#include "driver_core/channels/card_channel.h"
#include "drivers/separation/column_bitmap.h"
#include "drivers/separation/frame.h"
#include "platform/dos/dos_text.h"

namespace orvane {

using separation::BitOrder;

inline constexpr std::size_t kTransferBytes = 432;  // the widest page line, 3392 dots, and spare
inline constexpr std::size_t kConfigBytes = 12;     // what the driver reads of the card's record
inline constexpr std::uint16_t kLinesPerInch = 300;

inline constexpr char kOpenFailed[] = "ERROR opening ORVTMP.DAT.\n\r";
inline constexpr char kReadFailed[] = "ERROR reading ORVTMP.DAT.\n\r";
inline constexpr char kCloseFailed[] = "ERROR closing ORVTMP.DAT.\n\r";

// 9B 50 00 04 00: a page of the pass follows; then its length and the pass flags.
inline constexpr std::uint8_t kPageHeader[5] = {0x9B, 0x50, 0x00, 0x04, 0x00};

// Flags of the page header: bits 0-1 the ink (3 yellow, 2 magenta, 1 cyan, 0 black or grey),
// 0x04 the first colour pass, 0x08 a later one, 0x20 the last pass of a colour job and the single
// pass of black output.
constexpr std::uint8_t pass_flags(std::int8_t color_selection, std::int16_t pass_counter) {
  const unsigned v = static_cast<unsigned>(pass_counter + 1) & 3;
  if (color_selection == 0) return static_cast<std::uint8_t>(v | 0x20);
  if (v == 3) return static_cast<std::uint8_t>(v | 0x04);
  const unsigned later = v | 0x08;
  const bool last = (later == 0x09 && color_selection == 1) || (later == 0x08 && color_selection == 2);
  return static_cast<std::uint8_t>(last ? later | 0x20 : later);
}

// The picture's length in whole inches at 300 lines per inch, plus one, as one byte.
constexpr std::uint8_t length_byte(std::uint16_t image_lines) {
  return static_cast<std::uint8_t>(image_lines / kLinesPerInch + 1);
}

struct State {
  alignas(2) std::uint8_t transfer_buffer[kTransferBytes]{};  // `TransferBuffer`: one line, page wide
  separation::ColumnBitmap<kTransferBytes * 8 - 8> column_bitmap{};
  // The source value of every dot of the newsprint walk, from the bitmap; made at page start.
  std::uint16_t column_source[kTransferBytes * 8]{};
  std::uint16_t column_dots = 0;
  bool block_started = false;  // a block may still be reading the transfer buffer
  std::uint8_t config[kConfigBytes]{};  // the first bytes of the card's record
  char config_name[22] = "C:\\ORVANE\\ORVTMP.DAT";
  platform::DosText<sizeof kOpenFailed> open_failed{kOpenFailed};
  platform::DosText<sizeof kReadFailed> read_failed{kReadFailed};
  platform::DosText<sizeof kCloseFailed> close_failed{kCloseFailed};
};

// Each block carries the whole page line, in 16-bit words.
template <class Segment>
inline std::uint16_t words_per_line(const Segment& s) {
  return static_cast<std::uint16_t>((s.paper.width_dots + 15u) / 16u);
}

template <class Segment, class Out>
inline std::int16_t send_page_header(Segment& s, const Out& out) {
  const separation::SeparationJob& j = s.job;
  return driver::send_bytes(out, kPageHeader, sizeof kPageHeader) && out(length_byte(j.image_lines)) &&
         out(pass_flags(j.color_selection, j.pass_counter)) && out(0x00);
}

inline constexpr auto kHooks = separation::hooks
    .state<State>()
    .channel<driver::CardChannel>()

    // --- configuration ---

    .described([](auto& s, driver::ModuleEnv& env) {
      State& o = s.own;
      const auto dos = [&](std::uint16_t ax, const void* at, std::uint16_t bx = 0, std::uint16_t cx = 0) {
        platform::Regs r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.ds = env.data_segment;
        r.dx = at ? env.offset_of(at) : 0;
        env.machine.int86(0x21, r);
        return r;
      };
      for (std::uint8_t& b : o.config) b = 0;
      bool failed = false;
      const platform::Regs opened = dos(0x3D00, o.config_name);  // open for reading
      if (opened.carry) {
        dos(0x0900, o.open_failed.chars);
        failed = true;
      } else {
        const std::uint16_t handle = opened.ax;
        if (dos(0x3F00, o.config, handle, kConfigBytes).carry) {
          dos(0x0900, o.read_failed.chars);
          failed = true;
        }
        if (dos(0x3E00, nullptr, handle).carry) {
          dos(0x0900, o.close_failed.chars);
          failed = true;
        }
      }
      env.frame().printer_number = failed ? 0 : o.config[0];
    })

    // --- the page ---

    .line_geometry([](auto& s) {
      State& o = s.own;
      const separation::SeparationJob& j = s.job;
      if (j.x_step > j.x_limit) {
        // A reduction across can give a value no dot, which the bitmap cannot say: such a page
        // follows the frame's walk.
        o.column_dots = 0;
        return;
      }
      o.column_bitmap.template build<BitOrder::msb_first>(j.x_step, j.x_limit, j.image_dots);
      o.column_dots = o.column_bitmap.template walk<BitOrder::msb_first>(
          j.image_dots, static_cast<std::uint16_t>(j.source_width), o.column_source);
    })
    .page_start([](auto& s, const auto& out) -> std::int16_t {
      const std::int16_t sent = send_page_header(s, out);
      const std::uint16_t bytes = static_cast<std::uint16_t>(words_per_line(s) * 2u);
      for (std::uint16_t i = 0; i < bytes && i < kTransferBytes; ++i) s.own.transfer_buffer[i] = 0;
      return sent;
    })
    .pass_switched([](auto& s, const auto& out) -> std::int16_t { return send_page_header(s, out); })

    // --- one raster line ---

    // Renders the line into the transfer buffer from byte left_pad on and sends the whole page
    // line. The block before must have gone first: the card reads the buffer while a block runs.
    // The renderers cannot be abandoned; bytes past the buffer's end are dropped.
    .send_raster_line([](auto& s, const auto& out) -> std::int16_t {
      separation::SeparationJob& j = s.job;
      State& o = s.own;
      if (o.block_started && !out.block_ended()) return 0;
      std::uint32_t at = j.left_pad;
      const auto store = [&o, &at](std::uint8_t byte) -> std::int16_t {
        if (at < kTransferBytes) o.transfer_buffer[at] = byte;
        ++at;
        return 1;
      };
      if (s.device.halftones[static_cast<std::size_t>(j.halftone)].kind == separation::HalftoneKind::newsprint) {
        // The page's column walk, or the frame's for a reduction.
        const bool bitmap = j.x_step <= j.x_limit;
        const separation::LineWalk walk{s.converted_line, bitmap ? o.column_source : s.dot_source,
                                        bitmap ? o.column_dots : j.image_dots};
        separation::screen_sender<BitOrder::msb_first>(walk, s.screen_patterns, j.phase, store);
        j.phase.row = static_cast<std::uint8_t>(j.phase.row == 5 ? 0 : j.phase.row + 1);
      } else {
        separation::diffusion_sender<BitOrder::msb_first>(
            separation::LineWalk{s.converted_line, s.dot_source, j.image_dots}, s.error_rows, store);
      }
      const std::uint16_t bytes = static_cast<std::uint16_t>(words_per_line(s) * 2u);
      o.block_started = driver::put_block(out, o.transfer_buffer, bytes <= kTransferBytes ? bytes : kTransferBytes);
      return o.block_started;
    });

}  // namespace orvane
