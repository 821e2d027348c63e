#pragma once
// What a module writes to its console (its banner, its error messages) shown on stderr.
#include <unistd.h>

#include "platform/byte_sink.h"

namespace host {

class ConsoleEcho final : public platform::ByteSink {
 public:
  void write(const std::uint8_t* data, std::size_t count) override {
    while (count > 0) {
      const ssize_t wrote = ::write(STDERR_FILENO, data, count);
      if (wrote <= 0) return;
      data += wrote;
      count -= static_cast<std::size_t>(wrote);
    }
  }
};

}  // namespace host
