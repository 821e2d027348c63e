#pragma once
// The printer-BIOS byte channels. Each returns 1 when the byte was taken and 0 when the user
// pressed Esc; every caller stops at the first 0.
#include <cstdint>

#include "driver_core/module_image.h"
#include "platform/keyboard.h"
#include "platform/printer_bios.h"

namespace driver {

// Waits for the printer `printer_number` to be ready and sends the byte; looks at the keyboard
// before every status check so that Esc abandons the wait. Other keys are discarded.
inline std::int16_t printer_put_byte(ModuleEnv& env, std::uint8_t byte) {
  platform::Machine& m = env.machine;
  const std::uint16_t printer = env.frame().printer_number;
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

// Same contract on BIOS printer 0, for printers that stay busy for long stretches: polls the
// status up to 65,536 times before it looks at the keyboard, and rings the bell at every odd
// time-out counted since load.
inline std::int16_t printer_put_byte_polled(ModuleEnv& env, std::uint8_t byte) {
  platform::Machine& m = env.machine;
  ModuleFrame& frame = env.frame();
  platform::Regs r;
  for (;;) {
    bool ready = false;
    for (std::uint32_t poll = 0; poll < 0x10000; ++poll) {
      r.ax = 0x0200;
      r.dx = 0;
      m.int86(0x17, r);
      if (platform::printer_status::ready(r.ah())) {
        ready = true;
        break;
      }
    }
    if (ready) {
      r.ax = byte;
      r.dx = 0;
      m.int86(0x17, r);
      if (!(r.ah() & platform::printer_status::kTimeOut)) return 1;
    } else {
      r.ax = 0x0B00;  // keystroke waiting?
      m.int86(0x21, r);
      if (r.al() == 0xFF) {
        r.ax = 0x0100;  // read it, with echo
        m.int86(0x21, r);
        if (r.al() == platform::kEsc) return 0;
      }
    }
    ++frame.timeout_counter;
    if (frame.timeout_counter & 1) {
      r.ax = 0x0200;  // write character: the bell
      r.dx = 0x07;
      m.int86(0x21, r);
    }
  }
}

}  // namespace driver
