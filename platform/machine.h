#pragma once
// One emulated PC: memory, I/O bus, vector table, keyboard, console, DOS, printer BIOS and the
// parallel ports. Every module and tool reaches the outside world only through a Machine, so a
// test builds a small one with just the devices it needs.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bios_data_area.h"
#include "platform/console.h"
#include "platform/dos/dos.h"
#include "platform/interrupts.h"
#include "platform/io_bus.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/parallel_port.h"
#include "platform/printer_bios.h"
#include "platform/registers.h"

namespace platform {

// Standard I/O bases of the three parallel ports.
constexpr std::uint16_t kLpt1Base = 0x378;
constexpr std::uint16_t kLpt2Base = 0x278;
constexpr std::uint16_t kLpt3Base = 0x3BC;

class Machine {
 public:
  Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // A software interrupt. While the keyboard and printer vectors still point at the machine's own
  // BIOS, their services are called directly, so a driver's per-byte path (a keystroke check, a
  // printer status, a character out) compiles into straight code; a resident program that hooks
  // either vector is called through the table as usual.
  [[gnu::always_inline]] void int86(std::uint8_t number, Regs& regs) {
    const FarPtr target = interrupts.vector(number);
    if (number == 0x17 && target == printer_bios_entry_) [[likely]]
      return printer_bios.service(regs);
    if (number == 0x16 && target == keyboard_entry_) [[likely]]
      return keyboard.bios_service(regs);
    interrupts.call_far(target, regs);
  }

  // True while interrupts 0x16 and 0x17 both still point at the machine's own keyboard and
  // printer BIOS, so a caller may use `keyboard` and `printer_bios` directly and have exactly the
  // effects the two interrupts would have. A resident program that hooks either makes it false.
  bool keyboard_and_printer_bios_unhooked() const {
    return interrupts.vector(0x16) == keyboard_entry_ && interrupts.vector(0x17) == printer_bios_entry_;
  }

  // Puts a parallel port at `base` with `printer` behind it and records it in the BIOS data area
  // as printer number `lpt` (0 = LPT1).
  ParallelPort& attach_parallel_port(int lpt, std::uint16_t base, PrinterDevice* printer);
  ParallelPort* parallel_port(int lpt) const;
  // The parallel port whose registers start at `base`, or null when none does.
  ParallelPort* parallel_port_at(std::uint16_t base) const;

  // Conventional memory for module data segments, in paragraphs (16 bytes), between 0x1000 and
  // 0xA000. Returns the segment, or 0 when no block is large enough.
  std::uint16_t allocate_segment(std::uint32_t bytes);
  void free_segment(std::uint16_t segment);

  // Flushes every printer so sinks see all bytes sent so far.
  void flush_printers();

  Memory memory;
  IoBus io;
  InterruptSystem interrupts{memory};
  Keyboard keyboard;
  Console console;
  Dos dos{memory, console, keyboard};
  PrinterBios printer_bios{memory, io};

 private:
  struct Block {
    std::uint16_t segment;
    std::uint32_t paragraphs;
    bool used;
  };
  std::vector<Block> blocks_;
  std::vector<std::unique_ptr<ParallelPort>> ports_;
  FarPtr keyboard_entry_;
  FarPtr printer_bios_entry_;
};

}  // namespace platform
