/*
 * Checks the channel that drives the parallel port's registers directly, down to the order of
 * register writes and the number of status reads. Port addresses are taken from the BIOS data area
 * into a PortChannelState, which also has to persist between bytes because the bell counts
 * time-outs across them. Template arguments choose where readiness is read from and how many
 * time-outs pass between bells. Busy spells are given in status reads, with 65536 of them making
 * one time-out.
 */
#include "driver_core/channels/port_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/forwarding_printer.h"
#include "tests/support/test_pc.h"

namespace driver {
namespace {

constexpr std::uint64_t kTimeout = 0x10000;

// A PC whose channel state is filled on construction and lives as long as the PC, so time-outs add
// up over successive calls of put. The defaults read the status register and ring at every 16th
// time-out.
struct ChannelPc : test_support::TestPc {
  ChannelPc() { set_up_ports(channel, machine.memory); }
  template <Readiness R = Readiness::status_register, std::uint16_t Bell = 16>
  std::int16_t put(std::uint8_t byte) {
    return port_put_byte<R, Bell>(machine, channel, byte);
  }
  long bells() const { return std::count(console().begin(), console().end(), '\x07'); }
  PortChannelState channel{};
};

TEST(PortChannel, AReadyPrinterCostsOneStatusReadAndThreeRegisterWrites) {
  ChannelPc pc;
  std::vector<platform::PortWrite> trace;
  pc.port.trace = &trace;
  EXPECT_EQ(pc.put(0x5A), 1);
  EXPECT_EQ(pc.port.status_reads, 1u);
  // The data byte is written first; then bit 0 of the control register, the strobe, is raised
  // (0x0D) and dropped (0x0C) while the data stands.
  EXPECT_EQ(trace, (std::vector<platform::PortWrite>{{0x378, 0x5A}, {0x37A, 0x0D}, {0x37A, 0x0C}}));
  EXPECT_EQ(pc.sent(), std::vector<std::uint8_t>{0x5A});
  EXPECT_EQ(pc.machine.keyboard.status_checks, 0u);
}

TEST(PortChannel, TheScriptedPrinterCountsTheStrobeTicksAsEveryPrinterDoes) {
  // An event at tick `at` notes the clock and the bytes the printer has; whether the port takes
  // the scripted printer's short cut or the long way, it runs at the same tick with the same
  // bytes taken, and the clock ends the same.
  struct Seen {
    std::uint64_t tick = 0, bytes = 0;
    platform::ScriptedPrinter* printer = nullptr;
    platform::Machine* machine = nullptr;
    // Leaves out the two pointers, which differ between runs because each run builds its own PC.
    bool operator==(const Seen& o) const { return tick == o.tick && bytes == o.bytes; }
  };
  for (std::uint64_t at = 0; at < 24; ++at) {
    const auto run = [&](bool forwarded, std::uint64_t& end) {
      ChannelPc pc;
      test_support::ForwardingPrinter forwarding(pc.printer);
      // Putting the forwarding printer on the port forces the long way, since the port no longer
      // holds the scripted printer itself.
      if (forwarded) pc.port.attach(&forwarding);
      Seen seen{0, 0, &pc.printer, &pc.machine};
      pc.machine.clock.schedule(
          at,
          [](void* s) {
            auto& noted = *static_cast<Seen*>(s);
            noted.tick = noted.machine->clock.now();
            noted.bytes = noted.printer->bytes_received;
          },
          &seen);
      for (std::uint8_t b : {0x11, 0x22, 0x33, 0x44}) EXPECT_EQ(pc.put(b), 1);
      end = pc.machine.clock.now();
      EXPECT_EQ(pc.sent(), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
      return seen;
    };
    std::uint64_t end_short = 0, end_long = 0;
    EXPECT_EQ(run(false, end_short), run(true, end_long)) << "event at tick " << at;
    EXPECT_EQ(end_short, end_long) << "event at tick " << at;
  }
}

// A round that falls one read short (65535) ends in a send, so the Esc stays queued and the
// keyboard is not touched. A full round of 65536 costs one key check if nothing waits and two if a
// key does, because reading the key counts as well. Esc then gives up the byte; another key is
// swallowed and the wait goes on.
TEST(PortChannel, TheKeyboardIsReadOnlyAfterATimeOut) {
  struct Case {
    const char* what;
    std::uint64_t busy_reads;
    std::uint8_t key;  // 0: none
    std::int16_t result;
    std::size_t bytes_sent;
    std::uint64_t keyboard_checks;  // the status request, and the read of a waiting key
    std::size_t keys_left;
  };
  const Case cases[] = {
      {"Esc while ready: sent, the key stays", 0, platform::kEsc, 1, 1, 0, 1},
      {"busy for one round, then ready", kTimeout, 0, 1, 1, 1, 0},
      {"busy one read short of a round", kTimeout - 1, platform::kEsc, 1, 1, 0, 1},
      {"Esc found after a time-out", kTimeout, platform::kEsc, 0, 0, 2, 0},
      {"another key after a time-out is taken", kTimeout, 'a', 1, 1, 2, 0},
  };
  for (const Case& c : cases) {
    ChannelPc pc;
    if (c.busy_reads) pc.printer.busy_for(c.busy_reads);
    if (c.key) pc.machine.keyboard.press(c.key);
    EXPECT_EQ(pc.put(0x41), c.result) << c.what;
    EXPECT_EQ(pc.sent().size(), c.bytes_sent) << c.what;
    EXPECT_EQ(pc.machine.keyboard.status_checks, c.keyboard_checks) << c.what;
    EXPECT_EQ(pc.machine.keyboard.pending(), c.keys_left) << c.what;
    EXPECT_EQ(pc.bells(), 0) << c.what;
  }
  // A key taken after a time-out is echoed by DOS, so it appears on the console although it
  // changes nothing else.
  ChannelPc echo;
  echo.printer.busy_for(kTimeout);
  echo.machine.keyboard.press('a');
  echo.put(0x41);
  EXPECT_EQ(echo.console(), "a");
}

// The count is kept across bytes: 10 time-outs on one byte and 6 on the next reach 16 and ring
// once. 33 on a single byte ring at 16 and 32, and 15 stay silent.
TEST(PortChannel, TheBellRingsEverySixteenthTimeOutCountedSinceLoad) {
  struct Case {
    std::vector<std::uint64_t> timeouts_per_byte;
    long bells;
  };
  const Case cases[] = {{{15}, 0}, {{16}, 1}, {{10, 6}, 1}, {{33}, 2}};
  for (const Case& c : cases) {
    ChannelPc pc;
    for (std::uint64_t t : c.timeouts_per_byte) {
      pc.printer.busy_for(t * kTimeout);
      EXPECT_EQ(pc.put(0x00), 1);
    }
    EXPECT_EQ(pc.bells(), c.bells) << c.timeouts_per_byte.size() << " bytes, first " << c.timeouts_per_byte[0];
  }
}

TEST(PortChannel, TheBiosStatusVariantRingsEveryFourthTimeOut) {
  const std::pair<std::uint64_t, long> cases[] = {{3, 0}, {4, 1}, {9, 2}};
  for (auto [timeouts, bells] : cases) {
    ChannelPc pc;
    pc.printer.busy_for(timeouts * kTimeout);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((pc.put<Readiness::bios_status, 4>(0x33)), 1);
    EXPECT_EQ(pc.bells(), bells) << timeouts;
    EXPECT_EQ(pc.sent(), std::vector<std::uint8_t>{0x33});
  }
  // Off line is not ready through the BIOS, though the port shows not busy.
  ChannelPc pc;
  // The off-line spell lasts exactly one round, so the Esc is found at its time-out and the byte
  // is dropped. Reading the status register instead would have sent it at once.
  pc.printer.script(platform::PrinterCondition::off_line(), kTimeout);
  pc.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ((pc.put<Readiness::bios_status, 4>(0x33)), 0);
  EXPECT_TRUE(pc.sent().empty());
}

TEST(PortChannel, ZerosAreSentOneByOne) {
  ChannelPc pc;
  // A count of 0 succeeds without reading the status register, which is why the total below is 3
  // reads for 3 bytes.
  EXPECT_EQ((port_put_zeros<Readiness::status_register, 16>(pc.machine, pc.channel, 0)), 1);
  EXPECT_TRUE(pc.sent().empty());
  EXPECT_EQ((port_put_zeros<Readiness::status_register, 16>(pc.machine, pc.channel, 3)), 1);
  EXPECT_EQ(pc.sent(), std::vector<std::uint8_t>(3, 0));
  EXPECT_EQ(pc.port.status_reads, 3u);

  ChannelPc aborted;
  // Two ready reads let two zeros out; the third waits a whole round, finds the Esc and ends the
  // run with 2 of 5 sent.
  aborted.printer.script(platform::PrinterCondition::ready(), 2);
  aborted.printer.busy_for(kTimeout);
  aborted.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ((port_put_zeros<Readiness::status_register, 16>(aborted.machine, aborted.channel, 5)), 0);
  EXPECT_EQ(aborted.sent().size(), 2u);
}

TEST(PortChannel, PortsComeFromTheBiosDataArea) {
  // A plain TestPc, because the base has to be in the BIOS data area before set_up_ports reads it.
  // Status and control follow the data port at +1 and +2.
  test_support::TestPc pc;
  platform::bios_data_area::set_lpt_base(pc.machine.memory, 0, 0x3BC);
  PortChannelState c{};
  set_up_ports(c, pc.machine.memory);
  EXPECT_EQ(c.lpt_data_port, 0x3BC);
  EXPECT_EQ(c.lpt_status_port, 0x3BD);
  EXPECT_EQ(c.lpt_control_port, 0x3BE);
  EXPECT_TRUE(c.has_port());
  // A base of 0 in the BIOS data area means that there is no such port, and calling set_up_ports
  // again replaces the earlier addresses.
  platform::bios_data_area::set_lpt_base(pc.machine.memory, 0, 0);
  set_up_ports(c, pc.machine.memory);
  EXPECT_FALSE(c.has_port());
}

}  // namespace
}  // namespace driver
