#pragma once
// The printer BIOS, interrupt 0x17, over the parallel ports named in the BIOS data area.
//
// Status byte convention: bit 7 not busy, 6 acknowledge, 5 out of paper, 4 selected, 3 I/O error,
// 0 time-out. It is the port's status register with the ACK and ERROR lines turned active high.
//
// Time: a call counts the interrupt and each of its register accesses as one tick apiece, all at
// once when it returns, and then runs what has fallen due, except after a byte the printer took:
// like a direct write on the port, that leaves due work to the caller's next call.
#include <cstdint>

#include "platform/bios_data_area.h"
#include "platform/interrupts.h"
#include "platform/io_bus.h"
#include "platform/memory.h"
#include "platform/parallel_port.h"

namespace platform {

namespace printer_status {
constexpr std::uint8_t kNotBusy = 0x80;
constexpr std::uint8_t kAck = 0x40;
constexpr std::uint8_t kPaperOut = 0x20;
constexpr std::uint8_t kSelected = 0x10;
constexpr std::uint8_t kIoError = 0x08;
constexpr std::uint8_t kTimeOut = 0x01;
// Ready means not busy and selected, with no error and no time-out.
constexpr std::uint8_t kReadyMask = 0x99;
constexpr std::uint8_t kReady = 0x90;
constexpr bool ready(std::uint8_t status) { return (status & kReadyMask) == kReady; }
}  // namespace printer_status

class PrinterBios {
 public:
  PrinterBios(Memory& memory, IoBus& io) : memory_(memory), io_(io), clock_(io.clock()) {}
  void install(InterruptSystem& interrupts);

  // Interrupt 0x17. Function 00h: prints AL on printer DX; 01h: initialises it; 02h: reads its
  // status. AH = status.
  // Inlined into the machine's interrupt call, so a caller that names the function in AH gets
  // straight code for it.
  [[gnu::always_inline]] void service(Regs& r) {
    switch (r.ah()) {
      case 0x00: return r.set_ah(print_request(r.dx, r.al()));
      case 0x01: {
        std::uint32_t ticks = 1;  // the interrupt itself
        r.set_ah(initialise(r.dx, ticks));
        return clock_.advance(ticks);
      }
      case 0x02: return r.set_ah(status_request(r.dx));
      default: return clock_.advance(1);
    }
  }
  // Functions 02h and 00h exactly as the interrupt gives them, its own tick among theirs: the
  // status of `printer`, and `byte` printed on it. For a caller that has found the vector still
  // pointing here.
  std::uint8_t status_request(std::uint16_t printer) {
    std::uint32_t ticks = 1;
    const std::uint8_t s = status(printer, ticks);
    clock_.advance(ticks);
    return s;
  }
  std::uint8_t print_request(std::uint16_t printer, std::uint8_t byte) {
    std::uint32_t ticks = 1;
    const std::uint8_t s = print(printer, byte, ticks);
    // A byte taken is a write: its ticks count, and the caller's next call looks.
    if (!(s & printer_status::kTimeOut)) [[likely]]
      clock_.count(ticks);
    else
      clock_.advance(ticks);
    return s;
  }
  // The same services called directly, without the interrupt.
  std::uint8_t status(std::uint16_t printer) { return timed(&PrinterBios::status, printer); }
  std::uint8_t initialise(std::uint16_t printer) { return timed(&PrinterBios::initialise, printer); }
  std::uint8_t print(std::uint16_t printer, std::uint8_t byte) {
    std::uint32_t ticks = 0;
    const std::uint8_t s = print(printer, byte, ticks);
    clock_.advance(ticks);
    return s;
  }

  // The pieces of functions 02h and 00h, for a caller that makes the requests itself and counts
  // their ticks. The port the BIOS data area names for `printer`, or null when it names none (the
  // BIOS talks to its own ports directly; the last one found is kept, since a job uses one
  // printer); the status of a port as function 02h reads it; and function 00h's transfer of
  // `byte` on it, with its port accesses added to `ticks`.
  ParallelPort* port_of(std::uint16_t printer) {
    const std::uint16_t base = printer < bios_data_area::kLptCount ? bios_data_area::lpt_base(memory_, printer) : 0;
    if (base == 0) return nullptr;
    if (base != cached_base_ || io_.generation() != cached_generation_) [[unlikely]]
      look_up_port(base);
    return cached_port_;
  }
  static std::uint8_t status_of(ParallelPort& port) {
    return static_cast<std::uint8_t>((port.status_register() & 0xF8) ^ 0x48);
  }
  std::uint8_t transfer(ParallelPort& port, std::uint8_t byte, std::uint32_t& ticks) const {
    std::uint8_t s = 0;
    for (std::uint32_t i = 0; i < transfer_polls; ++i) {
      s = status_of(port);
      ++ticks;
      if (s & printer_status::kNotBusy) {
        port.data_register(byte);
        port.control_register(0x0D);  // strobe, selected, not initialising
        port.control_register(0x0C);
        ticks += 3;
        return s;
      }
    }
    return static_cast<std::uint8_t>(s | printer_status::kTimeOut);
  }

  // How many status polls a transfer waits for the printer to take the byte before it gives up
  // with the time-out bit. One keeps a scripted test exact: a printer busy at the moment of the
  // transfer times it out.
  std::uint32_t transfer_polls = 1;

 private:
  // Each adds its register accesses to `ticks`.
  std::uint8_t status(std::uint16_t printer, std::uint32_t& ticks) {
    ParallelPort* port = port_of(printer);
    if (!port) return printer_status::kTimeOut;  // no such port
    ++ticks;
    return status_of(*port);
  }
  std::uint8_t print(std::uint16_t printer, std::uint8_t byte, std::uint32_t& ticks) {
    ParallelPort* port = port_of(printer);
    if (!port) return printer_status::kTimeOut;
    return transfer(*port, byte, ticks);
  }
  std::uint8_t initialise(std::uint16_t printer, std::uint32_t& ticks);
  std::uint8_t timed(std::uint8_t (PrinterBios::*call)(std::uint16_t, std::uint32_t&), std::uint16_t printer) {
    std::uint32_t ticks = 0;
    const std::uint8_t s = (this->*call)(printer, ticks);
    clock_.advance(ticks);
    return s;
  }

  [[gnu::noinline]] void look_up_port(std::uint16_t base) {
    cached_base_ = base;
    cached_generation_ = io_.generation();
    cached_port_ = dynamic_cast<ParallelPort*>(io_.device_at(static_cast<std::uint16_t>(base + 1)));
  }
  std::uint16_t cached_base_ = 0;
  std::uint64_t cached_generation_ = 0;
  ParallelPort* cached_port_ = nullptr;
  Memory& memory_;
  IoBus& io_;
  hw::Clock& clock_;
};

}  // namespace platform
