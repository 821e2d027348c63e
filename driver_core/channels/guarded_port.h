#pragma once
// The guarded port send: bytes straight to the port registers, the printer's status lines checked
// before the first byte and after every byte, and the transfer stopped at once with a code saying
// why. There is no keyboard check.
#include <algorithm>
#include <cstdint>

#include "driver_core/channels/after_timeout.h"
#include "driver_core/channels/port_access.h"
#include "platform/printer_device.h"

namespace driver {

// What a guarded send ends with. Every code but `done` is a failure to the caller.
enum class GuardedResult : std::uint8_t {
  done = 0,              // every byte went out, the last one a protocol terminator (0x00-0x03, 0x05)
  stayed_busy = 1,       // the printer stayed busy past the wait limit
  error_ready = 2,       // the printer signals an error while not busy
  unterminated = 3,      // every byte went out, but the last one was no terminator
  off_line = 4,          // the printer is not selected
  error_busy = 5,        // the printer signals an error while busy
  paper_out = 6,         // the printer is out of paper
};

// Control register values of the guarded strobe pulse (0x1D, then 0x1C).
inline constexpr std::uint8_t kGuardedStrobeOn = 0x1D;
inline constexpr std::uint8_t kGuardedStrobeOff = 0x1C;

namespace detail {
// Paper out, off line and error end the transfer; otherwise waits while the printer is busy, for
// kPollsBeforeStuck reads at most.
inline GuardedResult guarded_status(const PortAccess& port) {
  for (std::uint64_t polls = 0; polls < kPollsBeforeStuck; ++polls) {
    const std::uint8_t s = port.status();
    if (s & platform::port_status::kPaperOut) return GuardedResult::paper_out;
    if (!(s & platform::port_status::kSelected)) return GuardedResult::off_line;
    const bool busy = !(s & platform::port_status::kNotBusy);
    if (!(s & platform::port_status::kNotError)) return busy ? GuardedResult::error_busy : GuardedResult::error_ready;
    if (!busy) [[likely]]
      return GuardedResult::done;
  }
  return GuardedResult::stayed_busy;
}
constexpr bool is_terminator(std::uint8_t b) { return b <= 0x03 || b == 0x05; }

// Ticks of one guarded byte: the data write, the two control writes and the status read.
inline constexpr std::uint32_t kGuardedByteTicks = 4;

// As many of `count` bytes as can go at once, each with its strobe and its status read after it:
// the scripted printer idle behind a port reached directly, with lines that end every status
// check `done`, no trace kept, and nothing due at any of the run's status reads (the only
// accesses that look at the clock). The run then has the bytes' effects, their ticks counted
// together. Returns how many went (0: none).
inline std::uint16_t guarded_run(const PortAccess& port, const std::uint8_t* bytes, std::uint16_t count) {
  platform::ParallelPort* direct = port.direct();
  if (!direct) return 0;
  const int lines = direct->idle_status_lines();
  if (lines < 0) return 0;
  using namespace platform::port_status;
  if ((lines & (kPaperOut | kSelected | kNotError | kNotBusy)) != (kSelected | kNotError | kNotBusy)) return 0;
  platform::hw::Clock& clock = port.machine().clock;
  const std::uint64_t rounds = clock.rounds_before_due(kGuardedByteTicks, kGuardedByteTicks);
  const std::uint16_t n = static_cast<std::uint16_t>(std::min<std::uint64_t>(count, rounds));
  if (n == 0) return 0;
  direct->strobe_run(bytes, n, kGuardedStrobeOn, kGuardedStrobeOff, 1);
  clock.count(n * kGuardedByteTicks);
  return n;
}
}  // namespace detail

// The status lines checked before the first byte and after every byte; runs of bytes that a ready
// printer takes go at once (detail::guarded_run), the others one by one.
inline GuardedResult port_send_guarded(const PortAccess& port, std::uint16_t count, const std::uint8_t* bytes) {
  if (GuardedResult r = detail::guarded_status(port); r != GuardedResult::done) return r;
  for (std::uint16_t i = 0; i < count; ++i) {
    i = static_cast<std::uint16_t>(i + detail::guarded_run(port, bytes + i, static_cast<std::uint16_t>(count - i)));
    if (i == count) break;
    port.data(bytes[i]);
    port.control(kGuardedStrobeOn);
    port.control(kGuardedStrobeOff);
    if (GuardedResult r = detail::guarded_status(port); r != GuardedResult::done) return r;
  }
  if (count > 0 && !detail::is_terminator(bytes[count - 1])) return GuardedResult::unterminated;
  return GuardedResult::done;
}

// The guarded send as a block channel: 1 only when the send ended `done`. It has no meaningful
// byte form (a single byte that is no terminator ends `unterminated`), so it sends bytes only in
// blocks; the last result is kept for the caller that reports the code.
struct GuardedPortChannel {
  struct State {
    std::uint16_t port_base;
    GuardedResult last;
  };
  PortAccess port;
  State& state;
  std::int16_t put_block(const std::uint8_t* bytes, std::uint16_t count) const {
    state.last = port_send_guarded(port, count, bytes);
    return state.last == GuardedResult::done ? 1 : 0;
  }
  std::int16_t operator()(std::uint8_t byte) const { return put_block(&byte, 1); }
};

}  // namespace driver
