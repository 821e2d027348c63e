#pragma once
// One emulated PC: memory, I/O bus, vector table, keyboard, console, DOS, printer BIOS, the
// interrupt and DMA controllers, and the ports and cards of its board description. Every module
// and tool reaches the outside world only through a Machine, so a test builds a small one with
// just the devices it needs.
//
// Time: every bus access and every software interrupt is one tick of `clock`. At a tick the due
// device events run, and then a pending unmasked interrupt enters its vector if the processor
// has interrupts enabled (`cli`, `sti`; a software interrupt clears the flag for its handler and
// restores it on return, as INT and IRET do).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bios_data_area.h"
#include "platform/board.h"
#include "platform/cards/interface_card.h"
#include "platform/console.h"
#include "platform/dos/dos.h"
#include "platform/clock.h"
#include "platform/hw/dma.h"
#include "platform/hw/pic.h"
#include "platform/interrupts.h"
#include "platform/io_bus.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/parallel_port.h"
#include "platform/printer_bios.h"
#include "platform/registers.h"

namespace platform {

// The processor state interrupt delivery depends on.
struct Cpu {
  bool interrupt_flag = true;   // IF: hardware interrupts are taken
  bool interrupt_held = false;  // a request was waiting while IF was clear
};

class Machine {
 public:
  Machine() : Machine(BoardDescription{}) {}
  // Throws std::invalid_argument when the description cannot be built (a card on the cascade
  // line or channel, two devices on one port).
  explicit Machine(const BoardDescription& board);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // A software interrupt. While the keyboard and printer vectors still point at the machine's own
  // BIOS, their services are called directly, so a driver's per-byte path (a keystroke check, a
  // printer status, a character out) compiles into straight code; like a PC BIOS they run with
  // interrupts enabled. A resident program that hooks either vector is called through the table
  // as usual.
  [[gnu::always_inline]] void int86(std::uint8_t number, Regs& regs) {
    const FarPtr target = interrupts.vector(number);
    if (number == 0x17 && target == printer_bios_entry_) [[likely]]
      return printer_bios.service(regs);  // counts its own ticks, the interrupt's among them
    if (number == 0x16 && target == keyboard_entry_) [[likely]] {
      keyboard.bios_service(regs);
      return clock.tick();
    }
    clock.tick();
    call_vector(target, regs);
  }

  // Whether interrupt 0x16 (0x17) still points at the machine's own keyboard (printer) BIOS. While
  // it does, calling `keyboard` (`printer_bios`) for one of its functions and ticking as int86
  // does has exactly the interrupt's effects; a resident program that hooks the vector makes it
  // false.
  bool keyboard_bios_unhooked() const { return interrupts.vector(0x16) == keyboard_entry_; }
  bool printer_bios_unhooked() const { return interrupts.vector(0x17) == printer_bios_entry_; }

  // The processor's interrupt flag, as CLI and STI set it.
  void cli() { cpu.interrupt_flag = false; }
  void sti() { restore_interrupt_flag(true); }

  // A fingerprint of what a module's own code reaches inside a Machine: the version of the
  // services' behaviour and the place and size of every member it touches. The board's devices
  // lie behind these, so adding one leaves the fingerprint alone.
  static constexpr std::uint32_t services_layout();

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

  // The interface card of the description's slot `index`, or null.
  cards::InterfaceCard* interface_card(std::size_t index = 0) const {
    return index < cards_.size() ? cards_[index].get() : nullptr;
  }
  const BoardDescription& board() const { return board_; }

  // Flushes every printer and card so sinks see all bytes sent so far.
  void flush_printers();

  // --- Reached by modules' code: keep these first, and keep services_layout() in step ---
  hw::Clock clock;
  Cpu cpu;
  Memory memory;
  IoBus io{clock};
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

 public:
  // --- The board: host code reaches these; modules never do ---
  hw::InterruptControllers pics{clock};
  hw::DmaControllers dma{memory};

 private:
  void restore_interrupt_flag(bool flag) {
    cpu.interrupt_flag = flag;
    if (flag && cpu.interrupt_held) [[unlikely]]
      clock.request_service();
  }
  // INT through the table: the handler runs with interrupts disabled; IRET restores the flag.
  [[gnu::noinline]] void call_vector(FarPtr target, Regs& regs) {
    const bool flag = cpu.interrupt_flag;
    cpu.interrupt_flag = false;
    interrupts.call_far(target, regs);
    restore_interrupt_flag(flag);
  }
  static void service_interrupts(void* self);
  void install_hardware_vectors();

  std::vector<std::unique_ptr<cards::InterfaceCard>> cards_;
  BoardDescription board_;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr std::uint32_t Machine::services_layout() {
  constexpr std::uint32_t kServicesVersion = 1;  // bump when a service changes what it does
  const std::uint32_t parts[] = {
      kServicesVersion,
      offsetof(Machine, clock), sizeof(hw::Clock),
      offsetof(Machine, cpu), sizeof(Cpu),
      offsetof(Machine, memory), sizeof(Memory),
      offsetof(Machine, io), sizeof(IoBus),
      offsetof(Machine, interrupts), sizeof(InterruptSystem),
      offsetof(Machine, keyboard), sizeof(Keyboard),
      offsetof(Machine, printer_bios), sizeof(PrinterBios),
      offsetof(Machine, keyboard_entry_), offsetof(Machine, printer_bios_entry_),
      sizeof(ParallelPort), sizeof(Regs),
  };
  std::uint32_t h = 2166136261u;  // FNV-1a over the parts
  for (const std::uint32_t p : parts) {
    h ^= p;
    h *= 16777619u;
  }
  return h;
}
#pragma GCC diagnostic pop

}  // namespace platform
