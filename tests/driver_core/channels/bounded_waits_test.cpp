// The bounded channels give up on a printer that never becomes ready instead of waiting for ever:
// the quiet BIOS channel, the port burst (before it and after each byte) and the guarded send.
// A stuck printer fails every later byte of the job at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver_core/channels/channels.h"
#include "tests/driver_core/channels/channel_pc.h"

using namespace driver;
using channel_test::ChannelPc;
using platform::PrinterCondition;
using Bytes = std::vector<std::uint8_t>;

namespace {

TEST(BoundedWaits, APrinterThatNeverBecomesReadyEndsTheQuietChannel) {
  for (const PrinterCondition condition : {PrinterCondition::busy_now(), PrinterCondition::off_line(), PrinterCondition::io_error()}) {
    ChannelPc pc;
    driver::ModuleEnv env = pc.env();
    pc.printer.set_idle(condition);
    EXPECT_EQ(printer_put_byte_quiet(env, 0x41), 0);
    EXPECT_TRUE(pc.sent().empty());
    EXPECT_EQ(env.frame().printer_stuck, 1);
    EXPECT_GE(pc.printer.status_polls, kPollsBeforeStuck);
    const std::uint64_t polls = pc.printer.status_polls;
    EXPECT_EQ(printer_put_byte_quiet(env, 0x42), 0);
    EXPECT_EQ(pc.printer.status_polls, polls) << "a stuck printer is not waited for again";
  }
}

TEST(BoundedWaits, ABusyPrinterJustShortOfTheLimitIsStillWaitedFor) {
  ChannelPc pc;
  driver::ModuleEnv env = pc.env();
  pc.printer.busy_for(kPollsBeforeStuck - 1);
  EXPECT_EQ(printer_put_byte_quiet(env, 0x41), 1);
  EXPECT_EQ(pc.sent(), Bytes{0x41});
  EXPECT_EQ(env.frame().printer_stuck, 0);
}

TEST(BoundedWaits, APrinterThatStaysBusyInTheMiddleOfABurstEndsIt) {
  ChannelPc pc;
  driver::ModuleEnv env = pc.env();
  const PortAccess port(pc.machine, platform::kLpt1Base);
  const Bytes burst(4, 0x55);
  pc.printer.script(PrinterCondition::ready(), 2);  // the BIOS check before the burst, the wait after byte 1
  pc.printer.set_idle(PrinterCondition::busy_now());
  EXPECT_EQ(port_put_block(env, port, 4, burst.data()), 0);
  EXPECT_EQ(pc.sent().size(), 2u);
  EXPECT_EQ(env.frame().printer_stuck, 1);
  EXPECT_EQ(port_put_block(env, port, 4, burst.data()), 0);
  EXPECT_EQ(pc.sent().size(), 2u);
}

TEST(BoundedWaits, EscBeforeTheLimitIsAnAbandonNotAStuckPrinter) {
  ChannelPc pc;
  driver::ModuleEnv env = pc.env();
  const PortAccess port(pc.machine, platform::kLpt1Base);
  pc.printer.set_idle(PrinterCondition::busy_now());
  pc.machine.keyboard.press(platform::kEsc);
  const Bytes burst(4, 0x55);
  EXPECT_EQ(port_put_block(env, port, 4, burst.data()), 0);
  EXPECT_EQ(env.frame().printer_stuck, 0);
  EXPECT_TRUE(pc.sent().empty());
}

TEST(BoundedWaits, TheGuardedSendGivesUpWithItsOwnCode) {
  ChannelPc pc;
  const PortAccess port(pc.machine, platform::kLpt1Base);
  pc.printer.script(PrinterCondition::ready(), 1);
  pc.printer.set_idle(PrinterCondition::busy_now());
  const Bytes bytes{0x41, 0x02};
  EXPECT_EQ(port_send_guarded(port, 2, bytes.data()), GuardedResult::stayed_busy);
  EXPECT_EQ(pc.sent(), Bytes{0x41});
}

}  // namespace
