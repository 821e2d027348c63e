#pragma once
// The printer BIOS, interrupt 0x17, over the parallel ports named in the BIOS data area.
//
// Status byte convention: bit 7 not busy, 6 acknowledge, 5 out of paper, 4 selected, 3 I/O error,
// 0 time-out. It is the port's status register with the ACK and ERROR lines turned active high.
#include <cstdint>

#include "platform/interrupts.h"
#include "platform/io_bus.h"
#include "platform/memory.h"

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
  void service(Regs& r);
  std::uint8_t status(std::uint16_t printer);
  std::uint8_t print(std::uint16_t printer, std::uint8_t byte);
  std::uint8_t initialise(std::uint16_t printer);

  // How many status polls a transfer waits for the printer to take the byte before it gives up
  // with the time-out bit. One keeps a scripted test exact: a printer busy at the moment of the
  // transfer times it out.
  std::uint32_t transfer_polls = 1;

 private:
  std::uint16_t base_of(std::uint16_t printer) const;
  std::uint8_t status_at(std::uint16_t base) {
    return static_cast<std::uint8_t>((io_.in(static_cast<std::uint16_t>(base + 1)) & 0xF8) ^ 0x48);
  }

  Memory& memory_;
  IoBus& io_;
};

}  // namespace platform
