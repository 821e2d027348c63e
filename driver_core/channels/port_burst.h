#pragma once
// The port burst: raster data straight to the port registers past the printer BIOS. The printer
// is waited for once, as the quiet BIOS channel waits (status polls on `printer_number`, the
// keyboard after every 65,536 of them, Esc abandons, no bell); then every byte goes out with one
// strobe pulse and a wait for the not-busy bit, with no keyboard check inside the burst. Both
// waits are bounded as the quiet channel's: a printer that stays busy ends the burst with 0 and
// is marked stuck.
#include <cstdint>

#include "driver_core/channels/after_timeout.h"
#include "driver_core/channels/bios_channel.h"
#include "driver_core/channels/port_access.h"
#include "driver_core/channels/port_channel.h"
#include "driver_core/module_image.h"

namespace driver {

// 1 after all `count` bytes have gone out, 0 when the user pressed Esc while the printer was
// waited for before the burst (nothing is then sent) or the printer stayed busy.
inline std::int16_t port_put_block(ModuleEnv& env, const PortAccess& port, std::uint16_t count,
                                   const std::uint8_t* bytes) {
  platform::Machine& m = env.machine;
  ModuleFrame& frame = env.frame();
  if (frame.printer_stuck) return 0;
  for (std::uint32_t round = 0;; ++round) {
    if (round == kTimeoutsBeforeStuck) {
      frame.printer_stuck = 1;
      return 0;
    }
    if (bios::poll_ready(m, frame.printer_number)) [[likely]]
      break;
    if (!keyboard_after_timeout(m)) return 0;
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    strobe_byte(port, bytes[i]);
    for (std::uint64_t polls = 0; !(port.status() & platform::port_status::kNotBusy);)
      if (++polls == kPollsBeforeStuck) [[unlikely]] {
        frame.printer_stuck = 1;
        return 0;
      }
  }
  return 1;
}

// The family's pair: single bytes (commands, headers, numbers) through the quiet BIOS channel,
// blocks (raster data) as port bursts on the port whose base the module read at BeginJob.
struct QuietBiosWithBurst {
  struct State {
    std::uint16_t port_base;  // data register; status at + 1, control at + 2
  };
  QuietBiosWithBurst(ModuleEnv& e, State& state) : env(e), port(e.machine, state.port_base) {}
  ModuleEnv& env;
  PortAccess port;
  std::int16_t operator()(std::uint8_t byte) const { return printer_put_byte_quiet(env, byte); }
  std::int16_t put_block(const std::uint8_t* bytes, std::uint16_t count) const {
    return port_put_block(env, port, count, bytes);
  }
};

// The base of the port behind `printer_number`, from the BIOS data area.
inline std::uint16_t printer_port_base(ModuleEnv& env) {
  return platform::bios_data_area::lpt_base(env.machine.memory, env.frame().printer_number);
}

}  // namespace driver
