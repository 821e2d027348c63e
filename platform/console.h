#pragma once
// The screen as DOS programs reach it. Everything written is kept for tests; a bridge may also
// mirror it to the real terminal.
#include <cstdint>
#include <string>

#include "platform/byte_sink.h"

namespace platform {

class Console {
 public:
  void write(const std::uint8_t* data, std::size_t count) {
    text.append(reinterpret_cast<const char*>(data), count);
    if (mirror) mirror->write(data, count);
  }
  void put(std::uint8_t c) { write(&c, 1); }

  std::string text;              // everything written since the machine started (or the test cleared it)
  ByteSink* mirror = nullptr;    // the real terminal, when bridged
};

}  // namespace platform
