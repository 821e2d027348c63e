/*
 * Talks to DOS through INT 21h, with ds:dx addressing names and texts inside the module's data
 * segment. A message is opened, written and closed in that order, and the handle travels through
 * the ModuleFrame.
 */
#include "driver_core/console_message.h"

namespace driver {

bool console_open(ModuleEnv& env) {
  ModuleFrame& frame = env.frame();
  platform::Regs r;
  r.ax = 0x3D02;  // open, read/write
  r.ds = env.data_segment;
  r.dx = env.offset_of(frame.console_name);
  env.machine.int86(0x21, r);
  // With carry set, ax holds an error code rather than a handle, so the marker that console_write
  // tests is stored instead.
  frame.console_handle = r.carry ? kNoConsoleHandle : r.ax;
  return !r.carry;
}

void console_write(ModuleEnv& env, std::uint16_t handle, const char* text, std::uint16_t length) {
  if (handle == kNoConsoleHandle) return;
  platform::Regs r;
  r.set_ah(0x40);
  r.bx = handle;
  r.cx = length;
  r.ds = env.data_segment;
  r.dx = env.offset_of(text);
  env.machine.int86(0x21, r);
}

void console_message(ModuleEnv& env, const char* text, std::uint16_t length) {
  if (!console_open(env)) return;
  const std::uint16_t handle = env.frame().console_handle;
  console_write(env, handle, text, length);
  platform::Regs r;
  r.set_ah(0x3E);
  r.bx = handle;
  env.machine.int86(0x21, r);
}

}  // namespace driver
