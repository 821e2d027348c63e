#pragma once
// The DOS services (interrupt 0x21) the modules and tools use: the console device "CON" through
// handles, character output, '$' strings, keyboard input and status, and program exit.
#include <array>
#include <cstdint>
#include <optional>

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace platform {

class Dos {
 public:
  static constexpr std::uint16_t kMaxHandles = 20;
  enum class DosError : std::uint16_t { InvalidFunction = 1, FileNotFound = 2, TooManyOpenFiles = 4, AccessDenied = 5, InvalidHandle = 6 };

  Dos(Memory& memory, Console& console, Keyboard& keyboard);
  void install(InterruptSystem& interrupts);
  void service(Regs& r);

  // Opening "CON" fails when this is false (no console to talk to).
  bool console_available = true;
  // Set by function 4Ch.
  std::optional<std::uint8_t> exit_code;
  // Counts of console handle traffic, for tests.
  unsigned console_opens = 0, console_closes = 0;

 private:
  enum class Handle : std::uint8_t { Free, Console };

  void fail(Regs& r, DosError e) {
    r.carry = true;
    r.ax = static_cast<std::uint16_t>(e);
  }
  void open(Regs& r);
  void write(Regs& r);
  void close(Regs& r);
  void read_char_echo(Regs& r);
  void display_string(Regs& r);

  Memory& memory_;
  Console& console_;
  Keyboard& keyboard_;
  std::array<Handle, kMaxHandles> handles_{};
};

}  // namespace platform
