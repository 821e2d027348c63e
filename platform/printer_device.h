#pragma once
// What sits at the far end of a parallel-port cable, seen through the port's status lines.
#include <cstdint>

namespace platform {

// The status register of a parallel port, bit by bit, with the polarity the register shows.
namespace port_status {
constexpr std::uint8_t kNotBusy = 0x80;    // BUSY line inverted: 1 = printer can take a byte
constexpr std::uint8_t kNotAck = 0x40;     // ACK line, active low
constexpr std::uint8_t kPaperOut = 0x20;   // 1 = out of paper
constexpr std::uint8_t kSelected = 0x10;   // 1 = printer on line
constexpr std::uint8_t kNotError = 0x08;   // ERROR line, active low: 1 = no error
}  // namespace port_status

// Control register bits as written by the host.
namespace port_control {
constexpr std::uint8_t kStrobe = 0x01;      // 1 = strobe active
constexpr std::uint8_t kAutoFeed = 0x02;
constexpr std::uint8_t kNotInit = 0x04;     // 1 = printer not being initialised
constexpr std::uint8_t kSelectIn = 0x08;    // 1 = printer selected
}  // namespace port_control

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  // The status lines as the port's status register shows them. Every read is one poll.
  virtual std::uint8_t status_lines() = 0;
  // The byte on the data lines when the strobe goes active.
  virtual void strobe(std::uint8_t byte) = 0;
  // The host is done for now: hand on whatever is buffered.
  virtual void flush() {}
};

}  // namespace platform
