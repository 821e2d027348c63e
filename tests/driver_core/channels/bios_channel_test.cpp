/*
 * Exercises the BIOS printer channels and the console writer against a scripted printer, a
 * simulated keyboard and a simulated DOS. A test scripts the printer or queues keys, makes its
 * calls through an env, and then compares the results, the bytes that arrived and the counters.
 * printer_put_byte looks at the keyboard even when the printer is ready, while
 * printer_put_byte_polled does so after a full round of busy polls.
 */
#include <gtest/gtest.h>

#include "driver_core/console_message.h"
#include "driver_core/channels/bios_channel.h"
#include "tests/driver_core/channels/channel_pc.h"
#include "tests/support/forwarding_printer.h"
#include "tests/support/resident_recorder.h"
#include "tests/support/test_pc.h"

using namespace driver;
using platform::PrinterCondition;
using test_support::TestPc;

using channel_test::ChannelPc;
using channel_test::kRound;

TEST(PrinterPutByte, EscPendingAbortsBeforeAnythingIsSent) {
  ChannelPc pc;
  pc.machine.keyboard.press(0x1B);
  auto env = pc.env();
  EXPECT_EQ(printer_put_byte(env, 0x41), 0);
  EXPECT_TRUE(pc.sent().empty());
  EXPECT_EQ(pc.machine.keyboard.pending(), 0u) << "the Esc is consumed";
}

TEST(PrinterPutByte, OtherKeysAreDiscardedAndTheByteGoesOut) {
  ChannelPc pc;
  pc.machine.keyboard.type("ab");
  auto env = pc.env();
  EXPECT_EQ(printer_put_byte(env, 0x41), 1);
  EXPECT_EQ(printer_put_byte(env, 0x42), 1);
  EXPECT_EQ(pc.sent(), (std::vector<std::uint8_t>{0x41, 0x42}));
  EXPECT_EQ(pc.machine.keyboard.pending(), 0u);
}

// The keyboard is looked at once per status request: three not-ready answers and the ready one
// that follows make 4 checks. Paper-out on its own counts as ready, so the byte goes out after 1
// check.
TEST(PrinterPutByte, WaitsOutEveryNotReadyConditionButIgnoresPaperOut) {
  struct Case {
    const char* name;
    PrinterCondition condition;
    std::uint64_t keyboard_checks;
  };
  const Case cases[] = {
      {"busy", PrinterCondition::busy_now(), 4},
      {"off line", PrinterCondition::off_line(), 4},
      {"I/O error", PrinterCondition::io_error(), 4},
      {"paper out but ready", PrinterCondition::out_of_paper(), 1},
  };
  for (const Case& c : cases) {
    ChannelPc pc;
    pc.printer.script(c.condition, 3);
    auto env = pc.env();
    EXPECT_EQ(printer_put_byte(env, 0x55), 1) << c.name;
    EXPECT_EQ(pc.sent(), std::vector<std::uint8_t>{0x55}) << c.name;
    EXPECT_EQ(pc.machine.keyboard.status_checks, c.keyboard_checks) << c.name;
  }
}

// The four polls are two attempts of two: a status request and a transfer that times out, then a
// status request and a transfer that succeeds. The single key check shows that the retry skips the
// keyboard.
TEST(PrinterPutByte, TimeOutInTheTransferRetriesWithoutAKeyboardCheck) {
  ChannelPc pc;
  pc.printer.script(PrinterCondition::ready(), 1);     // status: ready
  pc.printer.script(PrinterCondition::busy_now(), 1);  // the transfer finds it busy: time-out
  auto env = pc.env();
  EXPECT_EQ(printer_put_byte(env, 0x66), 1);
  EXPECT_EQ(pc.sent(), std::vector<std::uint8_t>{0x66});
  EXPECT_EQ(pc.machine.keyboard.status_checks, 1u);
  EXPECT_EQ(pc.printer.status_polls, 4u);
}

// The bell sounds at time-outs 1 and 3 but not at 2 and 4, so the total after rounds 1 to 4 is 1,
// 1, 2, 2, which is (round + 1) / 2 in whole numbers. The counter lives in the frame and carries
// on from byte to byte.
TEST(PrinterPutBytePolled, RingsAtTheOddTimeOutsSinceLoad) {
  ChannelPc pc;
  auto env = pc.env();
  std::string bells;
  for (int round = 1; round <= 4; ++round) {
    pc.printer.busy_for(kRound);
    ASSERT_EQ(printer_put_byte_polled(env, static_cast<std::uint8_t>(round)), 1);
    bells += pc.console();
    // Emptied each round, or bells already added to the total would be counted again.
    pc.clear();
    EXPECT_EQ(env.frame().timeout_counter, round);
    EXPECT_EQ(bells, std::string((round + 1) / 2, '\a')) << "after time-out " << round;
  }
}

TEST(PrinterPutBytePolled, LooksAtTheKeyboardOnlyAfterAFullRound) {
  ChannelPc pc;
  auto env = pc.env();
  pc.machine.keyboard.press(0x1B);
  EXPECT_EQ(printer_put_byte_polled(env, 0x10), 1) << "ready printer: the Esc is not seen";
  EXPECT_EQ(pc.machine.keyboard.pending(), 1u);
  EXPECT_EQ(pc.sent(), std::vector<std::uint8_t>{0x10});

  // 65536 busy polls make one time-out; then the Esc left waiting by the first byte is read and
  // abandons this one.
  pc.printer.busy_for(kRound);
  EXPECT_EQ(printer_put_byte_polled(env, 0x11), 0) << "busy printer: Esc after the time-out";
  EXPECT_EQ(pc.machine.keyboard.pending(), 0u);
  EXPECT_EQ(pc.sent(), std::vector<std::uint8_t>{0x10});
  EXPECT_EQ(pc.console(), "\x1B") << "DOS echoes the key it read";
}

TEST(ConsoleMessage, OpensWritesAndClosesTheConsole) {
  ChannelPc pc;
  auto env = pc.env();
  // A text in the module's storage: reuse the frame's device name for the test.
  console_message(env, env.frame().console_name, 3);
  // A length of 0 still opens and closes the console but writes nothing, hence two opens and a
  // single "CON".
  console_message(env, env.frame().console_name, 0);
  EXPECT_EQ(pc.console(), "CON");
  EXPECT_EQ(pc.machine.dos.console_opens, 2u);
  EXPECT_EQ(pc.machine.dos.console_closes, 2u);

  pc.machine.dos.console_available = false;
  console_message(env, env.frame().console_name, 3);
  EXPECT_EQ(pc.console(), "CON");
  EXPECT_EQ(pc.machine.dos.console_closes, 2u) << "nothing to close when the open failed";
}

TEST(PrinterPutByte, ReadyRoundsAreTheFourInterruptsToAProgramThatHooksThemMidway) {
  // At tick `at` an event hooks both vectors, as an interrupt handler that installs a resident
  // program would. Whether the channel makes a round to the ready printer at once or request by
  // request, the hooks see the same requests and the clock and the printer end the same.
  struct Run {
    std::vector<test_support::ResidentRecorder::Request> requests;
    std::uint64_t now, polls;
    std::vector<std::uint8_t> sent;
    bool operator==(const Run&) const = default;
  };
  for (const bool busy_spell : {false, true}) {
    // Sweeps the moment of hooking over 40 ticks, so that it falls at different points of the
    // four-byte run.
    for (std::uint64_t at = 0; at < 40; ++at) {
      const auto run = [&](bool forwarded) {
        ChannelPc pc;
        test_support::ForwardingPrinter forwarding(pc.printer);
        // With the forwarding printer on the port the channel goes request by request; without it
        // a ready round may be made at once. The two runs must end alike.
        if (forwarded) pc.port.attach(&forwarding);
        if (busy_spell) {
          pc.printer.script(PrinterCondition::ready(), 3);
          // A byte that meets no delay costs two polls, status and transfer. Three ready polls
          // cover byte 1 and the status of byte 2, so the busy spell begins in the transfer of
          // byte 2.
          pc.printer.busy_for(2);
        }
        test_support::ResidentRecorder resident(pc.machine);
        pc.machine.clock.schedule(
            at,
            [](void* r) {
              static_cast<test_support::ResidentRecorder*>(r)->hook_printer();
              static_cast<test_support::ResidentRecorder*>(r)->hook_keyboard();
            },
            &resident);
        auto env = pc.env();
        for (std::uint8_t b : {0x41, 0x42, 0x43, 0x44}) EXPECT_EQ(printer_put_byte(env, b), 1);
        return Run{resident.requests, pc.machine.clock.now(), pc.printer.status_polls, pc.sent()};
      };
      const Run at_once = run(false);
      EXPECT_EQ(at_once, run(true)) << "hooked at tick " << at << (busy_spell ? " with a busy spell" : "");
      EXPECT_EQ(at_once.sent, (std::vector<std::uint8_t>{0x41, 0x42, 0x43, 0x44}));
    }
  }
}
