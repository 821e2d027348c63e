#pragma once
// Messages to the user while the host owns the screen: through the DOS console device "CON",
// opened, written with an explicit byte count, and closed. No console: the message is dropped.
#include <cstdint>

#include "driver_core/module_image.h"

namespace driver {

// `text` lies in the module's data segment.
void console_message(ModuleEnv& env, const char* text, std::uint16_t length);

template <class Text>
void console_message(ModuleEnv& env, const Text& text) {
  console_message(env, text.bytes, Text::length);
}

}  // namespace driver
