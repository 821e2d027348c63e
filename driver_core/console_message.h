#pragma once
// Messages to the user while the host owns the screen: through the DOS console device "CON",
// opened, written with an explicit byte count, and closed. No console: the message is dropped.
#include <cstdint>

#include "driver_core/module_image.h"

namespace driver {

// `text` lies in the module's data segment.
void console_message(ModuleEnv& env, const char* text, std::uint16_t length);

// Opens "CON" and keeps its handle in the ModuleFrame for console_write; false when there is no
// console (the handle is then kNoConsoleHandle and later writes are dropped).
bool console_open(ModuleEnv& env);
// Writes `length` bytes of `text` (in the module's data segment) to an open DOS handle.
void console_write(ModuleEnv& env, std::uint16_t handle, const char* text, std::uint16_t length);

template <class Text>
void console_message(ModuleEnv& env, const Text& text) {
  console_message(env, text.bytes, Text::length);
}

}  // namespace driver
