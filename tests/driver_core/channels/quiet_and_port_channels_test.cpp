// The channels of the direct-port family and the guarded port send, against the scripted printer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver_core/channels/channels.h"
#include "tests/driver_core/channels/channel_pc.h"

using namespace driver;
using channel_test::ChannelPc;
using channel_test::kRound;
using platform::PortWrite;
using platform::PrinterCondition;
using Bytes = std::vector<std::uint8_t>;

namespace {

long bells(const std::string& console) { return std::count(console.begin(), console.end(), '\a'); }

// The round is 65536 polls: one fewer sends the byte with the Esc still queued, a full one leads
// to a key read. Five rounds (327680 polls) without a key still end in a send, so that wait must
// stay under the limit at which the printer counts as stuck.
TEST(QuietBiosChannel, PollsARoundBeforeTheKeyboardAndNeverRings) {
  struct Case {
    const char* what;
    std::uint64_t busy_polls;
    std::uint8_t key;  // 0: none
    std::int16_t result;
    Bytes sent;
    std::size_t keys_left;
    const char* console;  // what DOS echoed
  };
  const Case cases[] = {
      {"ready: sent, a waiting Esc is not looked at", 0, platform::kEsc, 1, {0x41}, 1, ""},
      {"busy one poll short of a round", kRound - 1, platform::kEsc, 1, {0x41}, 1, ""},
      {"Esc found after a time-out", kRound, platform::kEsc, 0, {}, 0, "\x1B"},
      {"another key after a time-out is taken and echoed", kRound, 'q', 1, {0x41}, 0, "q"},
      {"many time-outs, no key: no bell", 5 * kRound, 0, 1, {0x41}, 0, ""},
  };
  for (const Case& c : cases) {
    ChannelPc pc;
    if (c.busy_polls) pc.printer.busy_for(c.busy_polls);
    if (c.key) pc.machine.keyboard.press(c.key);
    auto env = pc.env();
    EXPECT_EQ(printer_put_byte_quiet(env, 0x41), c.result) << c.what;
    EXPECT_EQ(pc.sent(), c.sent) << c.what;
    EXPECT_EQ(pc.machine.keyboard.pending(), c.keys_left) << c.what;
    EXPECT_EQ(pc.console(), c.console) << c.what;
    EXPECT_EQ(bells(pc.console()), 0) << c.what;
    // Unlike printer_put_byte_polled, this channel leaves the frame's time-out counter alone even
    // after five rounds.
    EXPECT_EQ(env.frame().timeout_counter, 0) << c.what;
  }
}

// A transfer that times out does not count as a full round of polls, so the waiting Esc is not
// looked at and stays in the queue.
TEST(QuietBiosChannel, ATransferTimeOutGoesBackToThePollsAndTheByteIsSentOnce) {
  ChannelPc pc;
  pc.printer.script(PrinterCondition::ready(), 1);     // the status poll
  pc.printer.script(PrinterCondition::busy_now(), 1);  // the transfer times out
  pc.machine.keyboard.press(platform::kEsc);
  auto env = pc.env();
  EXPECT_EQ(printer_put_byte_quiet(env, 0x42), 1);
  EXPECT_EQ(pc.sent(), Bytes{0x42});
  EXPECT_EQ(pc.machine.keyboard.status_checks, 0u);
  EXPECT_EQ(pc.machine.keyboard.pending(), 1u);
}

TEST(QuietBiosChannel, PrintsOnTheModulesPrinterNumber) {
  ChannelPc pc;
  platform::CaptureSink second_capture;
  platform::ScriptedPrinter second(second_capture);
  pc.machine.attach_parallel_port(1, platform::kLpt2Base, &second);
  pc.printer.set_idle(PrinterCondition::busy_now());  // LPT1 would never take it
  auto env = pc.env();
  // The number counts from 0, so 1 selects the port attached above as LPT2.
  env.frame().printer_number = 1;
  EXPECT_EQ(printer_put_byte_quiet(env, 0x43), 1);
  // Flushed before the comparison, so that bytes the printer may still hold have reached the
  // capture.
  second.flush();
  EXPECT_EQ(second_capture.bytes, Bytes{0x43});
  EXPECT_TRUE(pc.sent().empty());
}

// A burst on LPT1, with every register write traced.
struct BurstPc : ChannelPc {
  // The port keeps a pointer to this object's own trace, so a copied BurstPc would go on recording
  // into the original.
  BurstPc() { port.trace = &trace; }
  // The length is passed as 16 bits, so a block may hold at most 65535 bytes. The env is built
  // anew for each call but refers to the same frame, which keeps its state between bursts.
  std::int16_t burst(const Bytes& bytes) {
    auto e = env();
    const PortAccess access(machine, platform::kLpt1Base);
    return port_put_block(e, access, static_cast<std::uint16_t>(bytes.size()), bytes.data());
  }
  std::vector<PortWrite> trace;
};

// The first ready poll answers the BIOS check before the burst and the second the wait after byte
// 1. The 196608 busy polls therefore fall in the wait after byte 2: three full rounds pass with
// the Esc queued, yet it is not read and byte 3 still goes out.
TEST(PortBurst, WaitsOnceThenStrobesEveryByteWithoutLookingAtTheKeyboard) {
  BurstPc pc;
  pc.machine.keyboard.press(platform::kEsc);
  pc.printer.script(PrinterCondition::ready(), 2);           // the wait, and the read after byte 1
  pc.printer.script(PrinterCondition::busy_now(), 3 * kRound);  // long busy inside the burst: no key check
  EXPECT_EQ(pc.burst({0x01, 0x02, 0x03}), 1);
  EXPECT_EQ(pc.sent(), (Bytes{0x01, 0x02, 0x03}));
  EXPECT_EQ(pc.trace, (std::vector<PortWrite>{{0x378, 0x01}, {0x37A, 0x0D}, {0x37A, 0x0C},
                                              {0x378, 0x02}, {0x37A, 0x0D}, {0x37A, 0x0C},
                                              {0x378, 0x03}, {0x37A, 0x0D}, {0x37A, 0x0C}}));
  EXPECT_EQ(pc.machine.keyboard.status_checks, 0u);
  EXPECT_EQ(pc.machine.keyboard.pending(), 1u);
}

// Before the burst readiness is asked of the BIOS, to which off line is not ready. The spell fills
// one round, so the Esc is read at its end, and the empty trace shows that not even a data byte
// was written.
TEST(PortBurst, EscWhileWaitingBeforeTheBurstSendsNothing) {
  BurstPc pc;
  pc.printer.script(PrinterCondition::off_line(), kRound);  // not ready to the BIOS for a whole round
  pc.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ(pc.burst({0x10, 0x11}), 0);
  EXPECT_TRUE(pc.sent().empty());
  EXPECT_TRUE(pc.trace.empty());
  EXPECT_EQ(bells(pc.console()), 0);
}

// With nothing to send, the wait still runs its round and takes the 'x' like any other key; the
// call then succeeds without a register write.
TEST(PortBurst, AnEmptyBlockStillWaitsForThePrinter) {
  BurstPc pc;
  pc.printer.busy_for(kRound);
  pc.machine.keyboard.press('x');
  EXPECT_EQ(pc.burst({}), 1);
  EXPECT_EQ(pc.machine.keyboard.status_checks, 2u) << "the status request, and the read of the waiting key";
  EXPECT_EQ(pc.console(), "x");
  EXPECT_TRUE(pc.trace.empty());
}

TEST(QuietBiosWithBurst, BytesGoThroughTheBiosAndBlocksPastIt) {
  ChannelPc pc;
  auto env = pc.env();
  QuietBiosWithBurst::State state{printer_port_base(env)};
  const QuietBiosWithBurst channel(env, state);
  std::vector<PortWrite> trace;
  pc.port.trace = &trace;
  const Bytes block{0xAA, 0xBB};
  ASSERT_EQ(channel(0x1B), 1);
  // Writes made by the BIOS for the first byte are set aside here, so the difference counts the
  // block alone: 2 bytes at 3 writes each make 6.
  const std::size_t bios_writes = trace.size();
  ASSERT_EQ(put_block(channel, block.data(), 2), 1);
  EXPECT_EQ(pc.sent(), (Bytes{0x1B, 0xAA, 0xBB}));
  EXPECT_EQ(trace.size() - bios_writes, 6u) << "one data write and a strobe pulse per block byte";
}

// The second block is refused at its first byte, because the printer is busy and an Esc is
// waiting. What was sent therefore still equals the first block, with no part of the second after
// it.
TEST(PutBlock, AChannelWithoutABlockFormSendsByteByByteAndStopsAtTheFirstRefusal) {
  ChannelPc pc;
  auto env = pc.env();
  const BiosChannel channel{env};
  const Bytes block{1, 2, 3, 4};
  EXPECT_EQ(put_block(channel, block.data(), 4), 1);
  pc.printer.set_idle(PrinterCondition::busy_now());
  pc.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ(put_block(channel, block.data(), 4), 0);
  EXPECT_EQ(pc.sent(), block);
}

// Conditions are served in script order, and a printer whose script is empty or used up is ready.
// The last byte decides between done and unterminated: 0x02 followed by 0x41 is unterminated
// although a terminator came earlier, and both bytes are sent. A fault stops the send before the
// next byte, so sent gives the length of the prefix that got out. Being busy alone is waited out,
// here for 196608 polls, without a look at the keyboard.
TEST(GuardedPortSend, StopsWithTheCodeOfWhatThePrinterSignals) {
  // Error and busy together, to tell error_busy from the error_ready that io_error() gives.
  const PrinterCondition error_busy{.busy = true, .error = true};
  struct Case {
    const char* what;
    std::vector<std::pair<PrinterCondition, std::uint64_t>> script;
    Bytes bytes;
    GuardedResult result;
    std::size_t sent;
  };
  const Case cases[] = {
      {"ready, ends on a terminator", {}, {0x14, 0x41, 0x02}, GuardedResult::done, 3},
      {"each terminator counts", {}, {0x41, 0x05}, GuardedResult::done, 2},
      {"ends on a byte that is no terminator", {}, {0x02, 0x41}, GuardedResult::unterminated, 2},
      {"busy a while, then ready", {{PrinterCondition::busy_now(), 3 * kRound}}, {0x01}, GuardedResult::done, 1},
      {"out of paper before the first byte", {{PrinterCondition::out_of_paper(), 1}}, {0x01}, GuardedResult::paper_out, 0},
      {"off line before the first byte", {{PrinterCondition::off_line(), 1}}, {0x01}, GuardedResult::off_line, 0},
      {"error while ready", {{PrinterCondition::io_error(), 1}}, {0x01}, GuardedResult::error_ready, 0},
      {"error while busy", {{error_busy, 1}}, {0x01}, GuardedResult::error_busy, 0},
      {"paper runs out after the first byte",
       {{PrinterCondition::ready(), 1}, {PrinterCondition::out_of_paper(), 1}},
       {0x01, 0x02, 0x03},
       GuardedResult::paper_out,
       1},
      {"paper out wins over off line", {{{.selected = false, .paper_out = true}, 1}}, {0x01}, GuardedResult::paper_out, 0},
  };
  for (const Case& c : cases) {
    ChannelPc pc;
    for (auto [condition, polls] : c.script) pc.printer.script(condition, polls);
    const PortAccess access(pc.machine, platform::kLpt1Base);
    EXPECT_EQ(port_send_guarded(access, static_cast<std::uint16_t>(c.bytes.size()), c.bytes.data()), c.result)
        << c.what;
    EXPECT_EQ(pc.sent(), Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(c.sent))) << c.what;
    EXPECT_EQ(pc.machine.keyboard.status_checks, 0u) << c.what;
  }
}

// The strobe is again bit 0, raised and dropped, but 0x10 stays set in both control values: 0x1D
// and 0x1C where the burst writes 0x0D and 0x0C.
TEST(GuardedPortSend, StrobesWithItsOwnControlValues) {
  ChannelPc pc;
  std::vector<PortWrite> trace;
  pc.port.trace = &trace;
  const PortAccess access(pc.machine, platform::kLpt1Base);
  // Starts as done, so finding unterminated in it at the end proves that the channel stores its
  // result in the caller's state.
  GuardedPortChannel::State state{platform::kLpt1Base, GuardedResult::done};
  const GuardedPortChannel channel{access, state};
  const Bytes packet{0x41, 0x02};
  EXPECT_EQ(put_block(channel, packet.data(), 2), 1);
  EXPECT_EQ(trace, (std::vector<PortWrite>{{0x378, 0x41}, {0x37A, 0x1D}, {0x37A, 0x1C},
                                           {0x378, 0x02}, {0x37A, 0x1D}, {0x37A, 0x1C}}));
  // As a channel the send can only answer 1 or 0; the reason for a 0 has to be read from
  // state.last.
  EXPECT_EQ(channel(0x41), 0) << "a lone byte that is no terminator fails";
  EXPECT_EQ(state.last, GuardedResult::unterminated);
}

// The same strobe_byte call is made on an unclaimed base and then on LPT1. That exactly one 0x41
// arrives shows that the first was lost on the bus and not held back for later.
TEST(PortAccess, ReachesRegistersThatNoParallelPortOwnsThroughTheBus) {
  ChannelPc pc;
  // A base no port claims: reads float high, writes are lost, nothing reaches the printer.
  const PortAccess access(pc.machine, 0x2BC);
  EXPECT_EQ(access.status(), 0xFF);
  strobe_byte(access, 0x41);
  EXPECT_TRUE(pc.sent().empty());
  const PortAccess lpt1(pc.machine, platform::kLpt1Base);
  strobe_byte(lpt1, 0x41);
  EXPECT_EQ(pc.sent(), Bytes{0x41});
}

}  // namespace
