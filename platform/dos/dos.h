#pragma once
// The DOS services (interrupt 0x21, and 0x27) the modules and tools use: the console device "CON"
// and files on mapped drives through handles, character output, '$' strings, keyboard input and
// status, buffered line input, the current drive and directory, program exit and staying resident.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/dos/dos_drive.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/memory.h"

namespace platform {

class Dos {
 public:
  static constexpr std::uint16_t kMaxHandles = 20;
  static constexpr int kDriveCount = 26;
  static constexpr int kDriveC = 2;
  enum class DosError : std::uint16_t {
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InvalidDrive = 0x0F,
    FileExists = 0x50,
  };

  Dos(Memory& memory, Console& console, Keyboard& keyboard);
  void install(InterruptSystem& interrupts);
  void service(Regs& r);

  // Puts drive `drive` (0 = A, 2 = C) on host directory `root`, its current directory at the root.
  DosDrive& map_drive(int drive, std::string root, HostFiles& files = real_host_files());
  DosDrive* drive(int drive) const;

  // Opening "CON" fails when this is false (no console to talk to).
  bool console_available = true;
  // 0 = A. Function 19h reports it.
  int current_drive = kDriveC;
  // Set by function 4Ch, and to 0 by interrupt 0x27.
  std::optional<std::uint8_t> exit_code;
  // Set once a keyboard read found no key and nothing more to come (the end of piped input); such
  // reads return Enter.
  bool input_ended = false;
  // The program segment of the running program; interrupt 0x27 keeps part of it.
  std::uint16_t current_psp = 0;
  struct Resident {
    std::uint16_t psp;
    std::uint16_t bytes;  // kept from the start of the program segment
  };
  std::optional<Resident> resident;  // set by interrupt 0x27
  // Counts of console handle traffic, for tests.
  unsigned console_opens = 0, console_closes = 0;

 private:
  enum class Handle : std::uint8_t { Free, Console, File };
  struct HandleEntry {
    Handle kind = Handle::Free;
    int host = -1;
    HostFiles* files = nullptr;
  };

  void fail(Regs& r, DosError e) {
    r.carry = true;
    r.ax = static_cast<std::uint16_t>(e);
  }
  std::optional<std::uint16_t> free_handle() const;
  // The drive a path names with its "X:" prefix, or the current one; the rest of the path.
  DosDrive* drive_of(std::string& path) const;
  std::uint8_t read_key();

  void open(Regs& r);
  void create_new(Regs& r);
  void read(Regs& r);
  void write(Regs& r);
  void close(Regs& r);
  void read_char_echo(Regs& r);
  void display_string(Regs& r);
  void line_input(Regs& r);
  void current_directory(Regs& r);
  void change_directory(Regs& r);
  void end_program(Regs& r);
  void stay_resident(Regs& r);

  Memory& memory_;
  Console& console_;
  Keyboard& keyboard_;
  std::array<HandleEntry, kMaxHandles> handles_{};
  std::array<std::unique_ptr<DosDrive>, kDriveCount> drives_{};
};

}  // namespace platform
