#pragma once
// The direct parallel-port channel: the driver writes the registers of the first parallel port
// itself. A ready printer costs one status read, one data write and two control writes; the
// keyboard and DOS are looked at only after 65,536 busy reads (a time-out), where Esc abandons the
// byte and every so many time-outs ring the bell.
#include <cstdint>

#include "platform/bios_data_area.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/parallel_port.h"
#include "platform/printer_bios.h"
#include "platform/printer_device.h"

namespace separation {

// How the channel learns that the printer can take a byte.
enum class Readiness : std::uint8_t {
  status_register,  // bit 7 of the port's status register: not busy
  bios_status,      // printer BIOS status of printer 0: not busy, selected, no error, no time-out
};

// Module storage of the channel.
struct PortChannel {
  std::uint16_t lpt_data_port;
  std::uint16_t lpt_status_port;
  std::uint16_t lpt_control_port;
  std::uint16_t bell_counter;  // time-outs since load, modulo the device's bell period

  // No first parallel port in the BIOS data area: there is nowhere to print.
  bool has_port() const { return lpt_data_port != 0; }
};

// Takes the base of the first parallel port from the BIOS data area.
inline void set_up_ports(PortChannel& c, const platform::Memory& memory) {
  const std::uint16_t base = platform::bios_data_area::lpt_base(memory, 0);
  c.lpt_data_port = base;
  c.lpt_status_port = static_cast<std::uint16_t>(base + 1);
  c.lpt_control_port = static_cast<std::uint16_t>(base + 2);
}

// Polls per time-out.
inline constexpr std::uint32_t kPollsPerTimeout = 0x10000;
// Control register: strobe raised, then dropped, with the printer kept selected and out of
// initialisation.
inline constexpr std::uint8_t kStrobeOn =
    platform::port_control::kSelectIn | platform::port_control::kNotInit | platform::port_control::kStrobe;  // 0x0D
inline constexpr std::uint8_t kStrobeOff = platform::port_control::kSelectIn | platform::port_control::kNotInit;  // 0x0C

// The registers of the channel for the length of one call. When the three belong to one parallel
// port of the machine they are reached on it directly, without the bus's per-access dispatch; the
// same reads and writes reach the same registers either way.
class PortAccess {
 public:
  PortAccess(platform::Machine& m, const PortChannel& c) : machine_(m), channel_(c) {
    auto* port = dynamic_cast<platform::ParallelPort*>(m.io.device_at(c.lpt_data_port));
    if (port && port->base() == c.lpt_data_port && m.io.device_at(c.lpt_status_port) == port &&
        m.io.device_at(c.lpt_control_port) == port)
      port_ = port;
  }
  platform::Machine& machine() const { return machine_; }
  std::uint8_t status() const { return port_ ? port_->read_status() : machine_.io.in(channel_.lpt_status_port); }
  void data(std::uint8_t v) const {
    if (port_)
      port_->write_data(v);
    else
      machine_.io.out(channel_.lpt_data_port, v);
  }
  void control(std::uint8_t v) const {
    if (port_)
      port_->write_control(v);
    else
      machine_.io.out(channel_.lpt_control_port, v);
  }

 private:
  platform::Machine& machine_;
  const PortChannel& channel_;
  platform::ParallelPort* port_ = nullptr;
};

namespace detail {

template <Readiness R>
inline bool printer_ready(const PortAccess& a) {
  if constexpr (R == Readiness::status_register) {
    return (a.status() & platform::port_status::kNotBusy) != 0;
  } else {
    platform::Machine& m = a.machine();
    platform::Regs r;
    r.ax = 0x0200;  // printer BIOS: status
    r.dx = 0;
    m.int86(0x17, r);
    return platform::printer_status::ready(r.ah());
  }
}

// After a time-out: 0 when the user pressed Esc, else 1 (any other key is taken, echoed and lost).
template <std::uint16_t BellEvery>
[[gnu::noinline, gnu::cold]] inline std::int16_t after_timeout(platform::Machine& m, PortChannel& c) {
  platform::Regs r;
  r.ax = 0x0B00;  // DOS: keystroke waiting?
  m.int86(0x21, r);
  if (r.al() == 0xFF) {
    r.ax = 0x0100;  // DOS: read it, with echo
    m.int86(0x21, r);
    if (r.al() == platform::kEsc) return 0;
  }
  c.bell_counter = static_cast<std::uint16_t>((c.bell_counter + 1) % BellEvery);
  if (c.bell_counter == 0) {
    r.ax = 0x0200;  // DOS: write character, the bell
    r.dx = 0x07;
    m.int86(0x21, r);
  }
  return 1;
}

}  // namespace detail

// Sends one byte: 1 when it was put on the port and strobed, 0 when the user pressed Esc while the
// printer was busy (the byte is then not sent). There is no overall time limit.
template <Readiness R, std::uint16_t BellEvery>
[[gnu::always_inline]] inline std::int16_t port_put_byte(const PortAccess& a, PortChannel& c, std::uint8_t byte) {
  for (;;) {
    for (std::uint32_t poll = 0; poll < kPollsPerTimeout; ++poll) {
      if (detail::printer_ready<R>(a)) [[likely]] {
        a.data(byte);
        a.control(kStrobeOn);
        a.control(kStrobeOff);
        return 1;
      }
    }
    if (!detail::after_timeout<BellEvery>(a.machine(), c)) return 0;
  }
}

template <Readiness R, std::uint16_t BellEvery>
inline std::int16_t port_put_byte(platform::Machine& m, PortChannel& c, std::uint8_t byte) {
  return port_put_byte<R, BellEvery>(PortAccess(m, c), c, byte);
}

// `count` bytes of 0x00, each as port_put_byte sends it; 0 at the first abandoned byte.
template <Readiness R, std::uint16_t BellEvery>
inline std::int16_t port_put_zeros(const PortAccess& a, PortChannel& c, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i)
    if (!port_put_byte<R, BellEvery>(a, c, 0x00)) return 0;
  return 1;
}

template <Readiness R, std::uint16_t BellEvery>
inline std::int16_t port_put_zeros(platform::Machine& m, PortChannel& c, std::uint16_t count) {
  return port_put_zeros<R, BellEvery>(PortAccess(m, c), c, count);
}

}  // namespace separation
