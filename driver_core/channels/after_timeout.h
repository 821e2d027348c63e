#pragma once
// What a polling channel does when the printer stayed busy for a whole round of polls (a
// time-out): look at the keyboard through DOS, where Esc abandons the byte and any other key is
// taken (DOS echoes it) and lost; then count the time-out and ring the console bell every so many.
// Kept out of line: a printer that keeps up never comes here.
#include <cstdint>

#include "platform/keyboard.h"
#include "platform/machine.h"

namespace driver {

// Polls of the printer status per time-out.
inline constexpr std::uint32_t kPollsPerTimeout = 0x10000;

// Rounds of polls after which a bounded channel gives up on a printer that never becomes ready
// and reports it stuck (ModuleFrame::printer_stuck): about half a minute of a real printer on
// ppdev, a fraction of a second in emulation.
inline constexpr std::uint32_t kTimeoutsBeforeStuck = 256;
inline constexpr std::uint64_t kPollsBeforeStuck = std::uint64_t{kPollsPerTimeout} * kTimeoutsBeforeStuck;

// When the bell rings. The counter goes up by one per time-out, modulo `modulo` (0: it wraps at
// 65,536); the bell rings when the new count, modulo `every`, is `at`. `every` 0: no bell.
struct BellRule {
  std::uint16_t modulo;
  std::uint16_t every;
  std::uint16_t at;
};
inline constexpr BellRule kNoBell{0, 0, 0};
// The first, third, fifth ... time-out since load.
inline constexpr BellRule kBellAtOddTimeouts{0, 2, 1};
// Every `n`th time-out since load (the counter kept modulo n).
constexpr BellRule bell_every(std::uint16_t n) { return BellRule{n, n, 0}; }

// 0 when the user pressed Esc, else 1.
[[gnu::noinline, gnu::cold]] inline std::int16_t keyboard_after_timeout(platform::Machine& m) {
  platform::Regs r;
  r.ax = 0x0B00;  // DOS: keystroke waiting?
  m.int86(0x21, r);
  if (r.al() == 0xFF) {
    r.ax = 0x0100;  // DOS: read it, with echo
    m.int86(0x21, r);
    if (r.al() == platform::kEsc) return 0;
  }
  return 1;
}

// Counts one time-out in `counter` and rings the bell when the rule says so.
template <BellRule Bell>
[[gnu::noinline, gnu::cold]] inline void count_timeout(platform::Machine& m, std::uint16_t& counter) {
  if constexpr (Bell.every != 0) {
    counter = static_cast<std::uint16_t>(counter + 1);
    if constexpr (Bell.modulo != 0) counter = static_cast<std::uint16_t>(counter % Bell.modulo);
    if (counter % Bell.every == Bell.at) {
      platform::Regs r;
      r.ax = 0x0200;  // DOS: write character, the bell
      r.dx = 0x07;
      m.int86(0x21, r);
    }
  }
}

// The whole routine: 0 on Esc (nothing counted), else the time-out counted and 1.
template <BellRule Bell>
inline std::int16_t after_timeout(platform::Machine& m, std::uint16_t& counter) {
  if (!keyboard_after_timeout(m)) return 0;
  count_timeout<Bell>(m, counter);
  return 1;
}

}  // namespace driver
