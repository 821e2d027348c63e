#pragma once
// The printer-BIOS channels, on interrupt 0x17.
//
//   BiosChannel        printer_put_byte: the keyboard before every status check, no time-out
//                      count; on `printer_number`.
//   PolledBiosChannel  printer_put_byte_polled: 65,536 status polls before the keyboard is looked
//                      at, the bell at every odd time-out since load; always on printer 0.
//   QuietBiosChannel   printer_put_byte_quiet: polled the same way, no bell; on `printer_number`;
//                      bounded: a printer that never becomes ready ends it with 0.
#include <algorithm>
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

// Where printer_put_byte's wait stands: the four requests it makes, in the order it makes them.
enum class BiosStep : std::uint8_t { keystroke_check, keystroke_read, printer_status, print };

// printer_put_byte through the vector table from `step` on, one register set for every request:
// whatever a resident program hooked sees each request as on a PC.
[[gnu::noinline]] inline std::int16_t put_byte_through_vectors(platform::Machine& m, std::uint16_t printer,
                                                               std::uint8_t byte, BiosStep step) {
  platform::Regs r;
  for (;;) {
    switch (step) {
      case BiosStep::keystroke_check:
        r.ax = 0x0100;  // keystroke waiting?
        m.int86(0x16, r);
        if (r.zero) {
          step = BiosStep::printer_status;
          break;
        }
        [[fallthrough]];
      case BiosStep::keystroke_read:
        r.ax = 0x0000;  // take it
        m.int86(0x16, r);
        if (r.al() == platform::kEsc) return 0;
        [[fallthrough]];
      case BiosStep::printer_status:
        r.ax = 0x0200;
        r.dx = printer;
        m.int86(0x17, r);
        if (!platform::printer_status::ready(r.ah())) {  // not ready: back to the keyboard
          step = BiosStep::keystroke_check;
          break;
        }
        [[fallthrough]];
      case BiosStep::print:
        r.ax = byte;  // AH = 00h, print character
        r.dx = printer;
        m.int86(0x17, r);
        if (!(r.ah() & platform::printer_status::kTimeOut)) return 1;
        step = BiosStep::printer_status;  // timed out in the transfer: the status again, not the keyboard
        break;
    }
  }
}

// Ticks of the keystroke check (the interrupt) and of the status request (the interrupt and one
// port read); the print request adds its own and only counts them.
inline constexpr std::uint32_t kKeystrokeAndStatusTicks = 1 + 2;

// The round printer_put_byte's wait almost always is, made at once: both vectors still point at
// the machine's BIOS, no outside request waits on the keyboard, the scripted printer is behind
// the port, and nothing falls due within the keystroke check and the status request. Then nothing
// else runs between the requests, so the vectors are looked at and the port found once and the
// ticks counted together, with every other effect as the interrupts make it: the keystroke check
// counted, the status read, the transfer's status read and the byte strobed. True when the byte
// went out; false with `step` where the wait goes on (before any effect: the keystroke check).
[[gnu::always_inline]] inline bool ready_round(platform::Machine& m, std::uint16_t printer, std::uint8_t byte,
                                               BiosStep& step) {
  platform::Keyboard& keyboard = m.keyboard;
  platform::PrinterBios& bios = m.printer_bios;
  platform::hw::Clock& clock = m.clock;
  if (!m.keyboard_bios_unhooked() || !m.printer_bios_unhooked()) [[unlikely]]
    return false;
  if (!clock.nothing_due_within(kKeystrokeAndStatusTicks) || !keyboard.no_outside_request()) [[unlikely]]
    return false;
  platform::ParallelPort* port = bios.port_of(printer);
  if (!port || !port->has_scripted_printer()) [[unlikely]]
    return false;
  if (keyboard.key_waiting_here()) [[unlikely]] {
    clock.count(1);
    step = BiosStep::keystroke_read;
    return false;
  }
  if (!platform::printer_status::ready(platform::PrinterBios::status_of(*port))) {
    clock.count(kKeystrokeAndStatusTicks);
    return false;  // back to the keyboard
  }
  std::uint32_t ticks = 1;  // the print request's interrupt
  if (bios.transfer(*port, byte, ticks) & platform::printer_status::kTimeOut) [[unlikely]] {
    clock.count(kKeystrokeAndStatusTicks);
    clock.advance(ticks);
    step = BiosStep::printer_status;
    return false;
  }
  clock.count(kKeystrokeAndStatusTicks + ticks);
  return true;
}

// Ticks of one ready round: the keystroke check and the status request, then the print request's
// interrupt, its status read and the three writes of the byte and the strobe.
inline constexpr std::uint32_t kReadyRoundTicks = kKeystrokeAndStatusTicks + 1 + 1 + 3;

// Ready rounds for as many of `count` bytes as can go at once: the conditions of ready_round
// looked at once for the whole run, since nothing else runs while it is made. Both vectors the
// machine's own, no outside request and no key waiting, the scripted printer idle and ready
// behind the port with no trace kept, and nothing due before the status request of the run's
// last round is over. The run has the rounds' effects: per byte a keystroke check, two status
// reads, the byte strobed and kReadyRoundTicks counted. Returns how many bytes went (0: none, the
// rounds are for ready_round and the vectors).
inline std::uint16_t ready_run(platform::Machine& m, std::uint16_t printer, const std::uint8_t* bytes,
                               std::uint16_t count) {
  platform::Keyboard& keyboard = m.keyboard;
  platform::hw::Clock& clock = m.clock;
  if (!m.keyboard_bios_unhooked() || !m.printer_bios_unhooked() || !keyboard.no_outside_request() ||
      keyboard.pending() != 0)
    return 0;
  const std::uint64_t rounds = clock.rounds_before_due(kKeystrokeAndStatusTicks, kReadyRoundTicks);
  if (rounds < 2) return 0;
  platform::ParallelPort* port = m.printer_bios.port_of(printer);
  if (!port) return 0;
  const int lines = port->idle_status_lines();
  if (lines < 0) return 0;
  const std::uint8_t status = static_cast<std::uint8_t>((lines & 0xF8) ^ 0x48);  // as PrinterBios::status_of
  if (!platform::printer_status::ready(status)) return 0;
  const std::uint16_t n = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, rounds));
  keyboard.status_checks += n;
  port->strobe_run(bytes, n, 0x0D, 0x0C, 2);
  clock.count(n * kReadyRoundTicks);
  return n;
}

}  // namespace detail

// Waits for printer `printer_number` to be ready and sends the byte; looks at the keyboard
// (keyboard BIOS) before every status check so that Esc abandons the wait. Other keys are
// discarded. This is the per-byte path of the single-pass modules: a round to a ready printer
// is made at once where nothing can tell it from the four interrupts; any other wait goes on
// through the vector table, request by request, where a resident program that hooked either
// vector sees each of them.
inline std::int16_t printer_put_byte(ModuleEnv& env, std::uint8_t byte) {
  platform::Machine& m = env.machine;
  const std::uint16_t printer = env.frame().printer_number;
  detail::BiosStep step = detail::BiosStep::keystroke_check;
  if (detail::ready_round(m, printer, byte, step)) [[likely]]
    return 1;
  return detail::put_byte_through_vectors(m, printer, byte, step);
}

// `count` bytes as printer_put_byte sends them one after another, stopping at the first 0: runs
// of ready rounds at once wherever nothing could tell them from the bytes one by one, the others
// byte by byte.
inline std::int16_t printer_put_block(ModuleEnv& env, const std::uint8_t* bytes, std::uint16_t count) {
  platform::Machine& m = env.machine;
  const std::uint16_t printer = env.frame().printer_number;
  std::uint16_t i = 0;
  while (i < count) {
    i = static_cast<std::uint16_t>(i + detail::ready_run(m, printer, bytes + i, static_cast<std::uint16_t>(count - i)));
    if (i == count) break;
    if (!printer_put_byte(env, bytes[i])) return 0;
    ++i;
  }
  return 1;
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
// times out goes straight back to the polls. After kTimeoutsBeforeStuck rounds without the
// printer it gives up with 0 and marks the printer stuck; a stuck printer fails every byte at once.
inline std::int16_t printer_put_byte_quiet(ModuleEnv& env, std::uint8_t byte) {
  platform::Machine& m = env.machine;
  ModuleFrame& frame = env.frame();
  if (frame.printer_stuck) return 0;
  for (std::uint32_t round = 0; round < kTimeoutsBeforeStuck; ++round) {
    if (bios::poll_ready(m, frame.printer_number)) [[likely]] {
      if (bios::print(m, frame.printer_number, byte)) return 1;
    } else if (!keyboard_after_timeout(m)) {
      return 0;
    }
  }
  frame.printer_stuck = 1;
  return 0;
}

// The three as channel objects. They keep their state in the ModuleFrame, so they have none.
struct NoChannelState {};

struct BiosChannel {
  using State = NoChannelState;
  ModuleEnv& env;
  std::int16_t operator()(std::uint8_t byte) const { return printer_put_byte(env, byte); }
  std::int16_t put_run(const std::uint8_t* bytes, std::uint16_t count) const {
    return printer_put_block(env, bytes, count);
  }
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
