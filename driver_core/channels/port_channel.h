#pragma once
// The direct port channel: the module writes the registers of a parallel port itself. A ready
// printer costs one status read, one data write and two control writes (the strobe raised and
// dropped with the printer kept selected and out of initialisation); the keyboard and DOS are
// looked at only after 65,536 busy reads (a time-out), where Esc abandons the byte and every so
// many time-outs ring the bell.
#include <cstdint>

#include "driver_core/channels/after_timeout.h"
#include "driver_core/channels/bios_channel.h"
#include "driver_core/channels/port_access.h"
#include "platform/bios_data_area.h"
#include "platform/machine.h"
#include "platform/printer_device.h"

namespace driver {

// How the channel learns that the printer can take a byte.
enum class Readiness : std::uint8_t {
  status_register,  // bit 7 of the port's status register: not busy
  bios_status,      // printer BIOS status of printer 0: not busy, selected, no error, no time-out
};

// Module storage of the channel.
struct PortChannelState {
  std::uint16_t lpt_data_port;
  std::uint16_t lpt_status_port;
  std::uint16_t lpt_control_port;
  std::uint16_t bell_counter;  // time-outs since load, modulo the device's bell period

  // No parallel port in the BIOS data area: there is nowhere to print.
  bool has_port() const { return lpt_data_port != 0; }
};

// Takes the base of parallel printer `printer` (0 = the first) from the BIOS data area.
inline void set_up_ports(PortChannelState& c, const platform::Memory& memory, int printer = 0) {
  const std::uint16_t base = platform::bios_data_area::lpt_base(memory, printer);
  c.lpt_data_port = base;
  c.lpt_status_port = static_cast<std::uint16_t>(base + 1);
  c.lpt_control_port = static_cast<std::uint16_t>(base + 2);
}

inline PortAccess port_access(platform::Machine& m, const PortChannelState& c) { return PortAccess(m, c.lpt_data_port); }

// Control register values of one strobe pulse.
inline constexpr std::uint8_t kStrobeOn =
    platform::port_control::kSelectIn | platform::port_control::kNotInit | platform::port_control::kStrobe;  // 0x0D
inline constexpr std::uint8_t kStrobeOff = platform::port_control::kSelectIn | platform::port_control::kNotInit;  // 0x0C

// The data byte on the lines, then one strobe pulse.
[[gnu::always_inline]] inline void strobe_byte(const PortAccess& a, std::uint8_t byte) {
  a.strobe(byte, kStrobeOn, kStrobeOff);
}

namespace detail {
template <Readiness R>
[[gnu::always_inline]] inline bool printer_ready(const PortAccess& a) {
  if constexpr (R == Readiness::status_register)
    return (a.status() & platform::port_status::kNotBusy) != 0;
  else
    return bios::ready(a.machine(), 0);
}
}  // namespace detail

namespace detail {
// The wait of port_put_byte once its first status read found the printer busy: the rest of that
// round of polls, then the time-outs and further rounds.
template <Readiness R, std::uint16_t BellEvery>
[[gnu::noinline]] std::int16_t port_put_byte_after_busy(const PortAccess& a, PortChannelState& c, std::uint8_t byte) {
  std::uint32_t first_poll = 1;
  for (;;) {
    for (std::uint32_t poll = first_poll; poll < kPollsPerTimeout; ++poll) {
      if (printer_ready<R>(a)) {
        strobe_byte(a, byte);
        return 1;
      }
    }
    if (!after_timeout<bell_every(BellEvery)>(a.machine(), c.bell_counter)) return 0;
    first_poll = 0;
  }
}
}  // namespace detail

// Sends one byte: 1 when it was put on the port and strobed, 0 when the user pressed Esc while the
// printer was busy (the byte is then not sent). There is no overall time limit.
template <Readiness R, std::uint16_t BellEvery>
[[gnu::always_inline]] inline std::int16_t port_put_byte(const PortAccess& a, PortChannelState& c, std::uint8_t byte) {
  if (detail::printer_ready<R>(a)) [[likely]] {  // the first of the round's 65,536 status reads
    strobe_byte(a, byte);
    return 1;
  }
  return detail::port_put_byte_after_busy<R, BellEvery>(a, c, byte);
}

template <Readiness R, std::uint16_t BellEvery>
inline std::int16_t port_put_byte(platform::Machine& m, PortChannelState& c, std::uint8_t byte) {
  return port_put_byte<R, BellEvery>(port_access(m, c), c, byte);
}

// `count` bytes of 0x00, each as port_put_byte sends it; 0 at the first abandoned byte.
template <Readiness R, std::uint16_t BellEvery>
inline std::int16_t port_put_zeros(const PortAccess& a, PortChannelState& c, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i)
    if (!port_put_byte<R, BellEvery>(a, c, 0x00)) return 0;
  return 1;
}

template <Readiness R, std::uint16_t BellEvery>
inline std::int16_t port_put_zeros(platform::Machine& m, PortChannelState& c, std::uint16_t count) {
  return port_put_zeros<R, BellEvery>(port_access(m, c), c, count);
}

// The channel as a byte sink over registers looked up once (for one call of the module).
template <Readiness R, std::uint16_t BellEvery>
struct PortChannel {
  using State = PortChannelState;
  PortAccess port;
  State& state;
  [[gnu::always_inline]] std::int16_t operator()(std::uint8_t byte) const {
    return port_put_byte<R, BellEvery>(port, state, byte);
  }
  std::int16_t zeros(std::uint16_t count) const { return port_put_zeros<R, BellEvery>(port, state, count); }
};

}  // namespace driver
