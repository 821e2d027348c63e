#pragma once
// The registers of one parallel port as a channel reaches them: data at base, status at base + 1,
// control at base + 2. When the three belong to one parallel port of the machine (found by the
// machine's typed lookup) they are reached on it directly, without the bus's per-access dispatch;
// otherwise through the bus. The same reads and writes reach the same registers either way.
#include <cstdint>

#include "platform/machine.h"
#include "platform/parallel_port.h"

namespace driver {

class PortAccess {
 public:
  PortAccess(platform::Machine& m, std::uint16_t base) : machine_(m), base_(base) {
    platform::ParallelPort* port = m.parallel_port_at(base);
    if (port && m.io.device_at(base) == port && m.io.device_at(static_cast<std::uint16_t>(base + 1)) == port &&
        m.io.device_at(static_cast<std::uint16_t>(base + 2)) == port)
      port_ = port;
  }
  platform::Machine& machine() const { return machine_; }
  std::uint16_t base() const { return base_; }

  std::uint8_t status() const {
    return port_ ? port_->read_status() : machine_.io.in(static_cast<std::uint16_t>(base_ + 1));
  }
  void data(std::uint8_t v) const {
    if (port_)
      port_->write_data(v);
    else
      machine_.io.out(base_, v);
  }
  // The data byte, then the control register `on` and `off`: one strobe pulse.
  void strobe(std::uint8_t byte, std::uint8_t on, std::uint8_t off) const {
    if (port_) {
      port_->strobe_byte(byte, on, off);
    } else {
      machine_.io.out(base_, byte);
      machine_.io.out(static_cast<std::uint16_t>(base_ + 2), on);
      machine_.io.out(static_cast<std::uint16_t>(base_ + 2), off);
    }
  }
  // The port reached directly, or null when its registers go through the bus.
  platform::ParallelPort* direct() const { return port_; }
  void control(std::uint8_t v) const {
    if (port_)
      port_->write_control(v);
    else
      machine_.io.out(static_cast<std::uint16_t>(base_ + 2), v);
  }

 private:
  platform::Machine& machine_;
  std::uint16_t base_;
  platform::ParallelPort* port_ = nullptr;
};

}  // namespace driver
