#pragma once
// The printer-BIOS channels, on interrupt 0x17.
//
//   BiosChannel        printer_put_byte: the keyboard before every status check, no time-out
//                      count; on `printer_number`.
//   PolledBiosChannel  printer_put_byte_polled: 65,536 status polls before the keyboard is looked
//                      at, the bell at every odd time-out since load; always on printer 0.
//   QuietBiosChannel   printer_put_byte_quiet: polled the same way, no bell; on `printer_number`.
#include <cstdint>

#include "driver_core/channels/after_timeout.h"
#include "driver_core/module_image.h"
#include "platform/keyboard.h"
#include "platform/printer_bios.h"

namespace driver {

namespace bios {

// Printer BIOS status of `printer` and whether it shows ready (not busy, selected, no error, no
// time-out).
inline bool ready(platform::Machine& m, std::uint16_t printer) {
  platform::Regs r;
  r.ax = 0x0200;
  r.dx = printer;
  m.int86(0x17, r);
  return platform::printer_status::ready(r.ah());
}

// Prints the byte; true when the returned status has no time-out.
inline bool print(platform::Machine& m, std::uint16_t printer, std::uint8_t byte) {
  platform::Regs r;
  r.ax = byte;  // AH = 00h, print character
  r.dx = printer;
  m.int86(0x17, r);
  return !(r.ah() & platform::printer_status::kTimeOut);
}

// Up to 65,536 status polls; true as soon as one shows ready.
inline bool poll_ready(platform::Machine& m, std::uint16_t printer) {
  for (std::uint32_t poll = 0; poll < kPollsPerTimeout; ++poll)
    if (ready(m, printer)) return true;
  return false;
}

}  // namespace bios

namespace detail {

// printer_put_byte while the keyboard and printer vectors point at the machine's own BIOS: the same
// requests in the same order, made on the keyboard and the printer BIOS directly, with the printer's
// port looked up once per round instead of once per request. Before every round that goes back to
// the keyboard the vectors are looked at again; once a program has hooked one, the rest of the
// wait goes through the vector table (`hooked` is then true and nothing was sent).
[[gnu::always_inline]] inline std::int16_t put_byte_unhooked(platform::Machine& m, std::uint16_t printer,
                                                             std::uint8_t byte, bool& hooked) {
  platform::Keyboard& keyboard = m.keyboard;
  platform::PrinterBios& bios = m.printer_bios;
  for (;;) {
    if (keyboard.key_waiting()) [[unlikely]] {
      if ((keyboard.take().value_or(0) & 0xFF) == platform::kEsc) return 0;
    }
    // Nothing but the BIOS runs between the requests of one round, so the port the printer
    // number names stays the one found at its start.
    platform::ParallelPort* port = bios.port_of(printer);
    while (platform::printer_status::ready(bios.status_on(port))) {
      if (!(bios.print_on(port, byte) & platform::printer_status::kTimeOut)) return 1;
      // Timed out in the transfer: check the status again, not the keyboard.
    }
    if (!m.keyboard_and_printer_bios_unhooked()) [[unlikely]] {
      hooked = true;
      return 0;
    }
  }
}

}  // namespace detail

// Waits for printer `printer_number` to be ready and sends the byte; looks at the keyboard
// (keyboard BIOS) before every status check so that Esc abandons the wait. Other keys are
// discarded. This is the per-byte path of the single-pass modules: while nothing hooks the two
// vectors it runs as straight code on the machine's BIOS, otherwise every request goes through the
// vector table with one register set.
inline std::int16_t printer_put_byte(ModuleEnv& env, std::uint8_t byte) {
  platform::Machine& m = env.machine;
  const std::uint16_t printer = env.frame().printer_number;
  if (m.keyboard_and_printer_bios_unhooked()) [[likely]] {
    bool hooked = false;
    const std::int16_t result = detail::put_byte_unhooked(m, printer, byte, hooked);
    if (!hooked) return result;
  }
  platform::Regs r;
  for (;;) {
    r.ax = 0x0100;  // keystroke waiting?
    m.int86(0x16, r);
    if (!r.zero) {
      r.ax = 0x0000;  // take it
      m.int86(0x16, r);
      if (r.al() == platform::kEsc) return 0;
    }
    for (;;) {
      r.ax = 0x0200;
      r.dx = printer;
      m.int86(0x17, r);
      if (!platform::printer_status::ready(r.ah())) break;  // not ready: back to the keyboard
      r.ax = byte;                                          // AH = 00h, print character
      r.dx = printer;
      m.int86(0x17, r);
      if (!(r.ah() & platform::printer_status::kTimeOut)) return 1;
      // Timed out in the transfer: check the status again, not the keyboard.
    }
  }
}

// Same contract on BIOS printer 0, for printers that stay busy for long stretches: the keyboard
// is looked at only after a full round of polls, so a key typed while the printer keeps up stays
// waiting. Every time-out, of the polls or of the transfer, counts towards the bell.
inline std::int16_t printer_put_byte_polled(ModuleEnv& env, std::uint8_t byte) {
  platform::Machine& m = env.machine;
  std::uint16_t& counter = env.frame().timeout_counter;
  for (;;) {
    if (bios::poll_ready(m, 0)) {
      if (bios::print(m, 0, byte)) return 1;
    } else if (!keyboard_after_timeout(m)) {
      return 0;
    }
    count_timeout<kBellAtOddTimeouts>(m, counter);
  }
}

// Polled as printer_put_byte_polled, on `printer_number` and without a bell; a transfer that
// times out goes straight back to the polls.
inline std::int16_t printer_put_byte_quiet(ModuleEnv& env, std::uint8_t byte) {
  platform::Machine& m = env.machine;
  const std::uint16_t printer = env.frame().printer_number;
  for (;;) {
    if (bios::poll_ready(m, printer)) {
      if (bios::print(m, printer, byte)) return 1;
    } else if (!keyboard_after_timeout(m)) {
      return 0;
    }
  }
}

// The three as channel objects. They keep their state in the ModuleFrame, so they have none.
struct NoChannelState {};

struct BiosChannel {
  using State = NoChannelState;
  ModuleEnv& env;
  std::int16_t operator()(std::uint8_t byte) const { return printer_put_byte(env, byte); }
};

struct PolledBiosChannel {
  using State = NoChannelState;
  ModuleEnv& env;
  std::int16_t operator()(std::uint8_t byte) const { return printer_put_byte_polled(env, byte); }
};

struct QuietBiosChannel {
  using State = NoChannelState;
  ModuleEnv& env;
  std::int16_t operator()(std::uint8_t byte) const { return printer_put_byte_quiet(env, byte); }
};

}  // namespace driver
