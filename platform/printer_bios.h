#pragma once
// The printer BIOS, interrupt 0x17, over the parallel ports named in the BIOS data area.
//
// Status byte convention: bit 7 not busy, 6 acknowledge, 5 out of paper, 4 selected, 3 I/O error,
// 0 time-out. It is the port's status register with the ACK and ERROR lines turned active high.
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
  PrinterBios(Memory& memory, IoBus& io) : memory_(memory), io_(io) {}
  void install(InterruptSystem& interrupts);

  // Function 00h: prints AL on printer DX; 01h: initialises it; 02h: reads its status. AH = status.
  // Inlined into the machine's interrupt call, so a caller that names the function in AH gets
  // straight code for it.
  [[gnu::always_inline]] void service(Regs& r) {
    switch (r.ah()) {
      case 0x00: print_service(r); break;
      case 0x01: r.set_ah(initialise(r.dx)); break;
      case 0x02: status_service(r); break;
      default: break;
    }
  }
  void print_service(Regs& r) { r.set_ah(print(r.dx, r.al())); }
  void status_service(Regs& r) { r.set_ah(status(r.dx)); }
  std::uint8_t status(std::uint16_t printer) { return status_on(port_of(printer)); }
  std::uint8_t print(std::uint16_t printer, std::uint8_t byte) { return print_on(port_of(printer), byte); }

  // The port the BIOS data area names for `printer`, or null when it names none. The BIOS talks
  // to its own ports directly; the last one found is kept, since a job uses one printer.
  ParallelPort* port_of(std::uint16_t printer) {
    const std::uint16_t base = printer < bios_data_area::kLptCount ? bios_data_area::lpt_base(memory_, printer) : 0;
    if (base == 0) return nullptr;
    if (base != cached_base_ || io_.generation() != cached_generation_) [[unlikely]]
      look_up_port(base);
    return cached_port_;
  }
  // Functions 02h and 00h on a port found by port_of (null: no such printer), for a caller that
  // makes several requests of one printer with nothing else running between them.
  std::uint8_t status_on(ParallelPort* port) {
    if (!port) return printer_status::kTimeOut;  // no such port
    return status_of(*port);
  }
  std::uint8_t print_on(ParallelPort* port, std::uint8_t byte) {
    if (!port) return printer_status::kTimeOut;
    std::uint8_t s = 0;
    for (std::uint32_t i = 0; i < transfer_polls; ++i) {
      s = status_of(*port);
      if (s & printer_status::kNotBusy) {
        port->write_data(byte);
        port->write_control(0x0D);  // strobe, selected, not initialising
        port->write_control(0x0C);
        return s;
      }
    }
    return static_cast<std::uint8_t>(s | printer_status::kTimeOut);
  }
  std::uint8_t initialise(std::uint16_t printer);

  // How many status polls a transfer waits for the printer to take the byte before it gives up
  // with the time-out bit. One keeps a scripted test exact: a printer busy at the moment of the
  // transfer times it out.
  std::uint32_t transfer_polls = 1;

 private:
  [[gnu::noinline]] void look_up_port(std::uint16_t base) {
    cached_base_ = base;
    cached_generation_ = io_.generation();
    cached_port_ = dynamic_cast<ParallelPort*>(io_.device_at(static_cast<std::uint16_t>(base + 1)));
  }
  static std::uint8_t status_of(ParallelPort& port) {
    return static_cast<std::uint8_t>((port.read_status() & 0xF8) ^ 0x48);
  }

  std::uint16_t cached_base_ = 0;
  std::uint64_t cached_generation_ = 0;
  ParallelPort* cached_port_ = nullptr;
  Memory& memory_;
  IoBus& io_;
};

}  // namespace platform
