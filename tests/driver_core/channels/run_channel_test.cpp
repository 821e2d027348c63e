// Runs of bytes on the channels: a run taken in one step and the same bytes sent one by one give
// the same bytes, ticks and machine state, whatever falls due in the middle of the run.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "driver_core/channels/bios_channel.h"
#include "driver_core/channels/byte_channel.h"
#include "driver_core/channels/guarded_port.h"
#include "tests/driver_core/channels/channel_pc.h"
#include "tests/support/forwarding_printer.h"

using namespace driver;
using channel_test::ChannelPc;
using platform::PrinterCondition;

namespace {

// What a send leaves behind, compared field by field.
struct Outcome {
  std::int16_t result;
  std::vector<std::uint8_t> sent;
  std::uint64_t now, polls, status_reads, keyboard_checks, received;
  std::size_t keys_left;
  std::uint8_t data, control;
  int event_ran_at;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "result " << o.result << ", " << o.sent.size() << " bytes, tick " << o.now << ", polls " << o.polls
       << ", status reads " << o.status_reads << ", keyboard checks " << o.keyboard_checks << ", keys left "
       << o.keys_left << ", data " << int(o.data) << ", control " << int(o.control) << ", event at "
       << o.event_ran_at;
}

std::vector<std::uint8_t> job_bytes(int count) {
  std::vector<std::uint8_t> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return bytes;
}

// What the events of a case do in the middle of the run: a plain clock event at `at`, and at
// `at + key_delay` a key pressed (or the printer made busy for a few reads).
struct Midway {
  const char* name;
  std::uint64_t at;
  std::uint64_t key_delay;
  std::uint8_t key;       // 0: no key
  std::uint64_t busy;     // status reads the printer shows busy from the second event on
};

const Midway kMidways[] = {
    {"nothing", 1u << 30, 0, 0, 0},
    {"event at 0", 0, 0, 0, 0},
    {"event at 3", 3, 0, 0, 0},
    {"event at 4", 4, 0, 0, 0},
    {"event at 11, key a at 12", 11, 1, 'a', 0},
    {"event at 12, key a at 20", 12, 8, 'a', 0},
    {"event at 101, Esc at 400", 101, 299, platform::kEsc, 0},
    {"event at 800, key b at 801", 800, 1, 'b', 0},
    {"event at 803, Esc at 807", 803, 4, platform::kEsc, 0},
    {"event at 1599, printer busy for 3", 1599, 1, 0, 3},
    {"event at 57, printer busy for 70000", 57, 3, 0, 70000},
};

struct Events {
  ChannelPc* pc;
  const Midway* midway;
  int ran_at = -1;
};

void schedule(ChannelPc& pc, Events& events) {
  pc.machine.clock.schedule(
      events.midway->at,
      [](void* p) {
        auto& e = *static_cast<Events*>(p);
        e.ran_at = static_cast<int>(e.pc->machine.clock.now());
        e.pc->machine.clock.schedule(
            e.midway->key_delay,
            [](void* q) {
              auto& f = *static_cast<Events*>(q);
              if (f.midway->key) f.pc->machine.keyboard.press(f.midway->key);
              if (f.midway->busy) f.pc->printer.busy_for(f.midway->busy);
            },
            &e);
      },
      &events);
}

Outcome outcome_of(ChannelPc& pc, std::int16_t result, const Events& events) {
  return Outcome{result,
                 pc.sent(),
                 pc.machine.clock.now(),
                 pc.printer.status_polls,
                 pc.port.status_reads,
                 pc.machine.keyboard.status_checks,
                 pc.printer.bytes_received,
                 pc.machine.keyboard.pending(),
                 pc.port.in(platform::kLpt1Base),
                 pc.port.in(platform::kLpt1Base + 2),
                 events.ran_at};
}

enum class Path { run, bytes, vectors };

// printer_put_byte's bytes: as one run (BiosChannel::put_run), one call per byte, or one call per
// byte on a printer the machine does not know, which takes every request through the vectors.
Outcome bios_send(const Midway& midway, Path path, const std::vector<std::uint8_t>& bytes) {
  ChannelPc pc;
  test_support::ForwardingPrinter forwarding(pc.printer);
  if (path == Path::vectors) pc.port.attach(&forwarding);
  Events events{&pc, &midway};
  schedule(pc, events);
  auto env = pc.env();
  const BiosChannel channel{env};
  std::int16_t result = 1;
  if (path == Path::run) {
    result = send_bytes(channel, bytes.data(), static_cast<int>(bytes.size()));
  } else {
    for (std::uint8_t b : bytes)
      if (!(result = channel(b))) break;
  }
  return outcome_of(pc, result, events);
}

// The guarded send of the same bytes, with its terminator last: on the scripted printer (runs at
// once) and on a printer the machine does not know (byte by byte).
Outcome guarded_send(const Midway& midway, bool forwarded, const std::vector<std::uint8_t>& bytes) {
  ChannelPc pc;
  test_support::ForwardingPrinter forwarding(pc.printer);
  if (forwarded) pc.port.attach(&forwarding);
  Events events{&pc, &midway};
  schedule(pc, events);
  GuardedPortChannel::State state{platform::kLpt1Base, GuardedResult::done};
  const GuardedPortChannel channel{PortAccess(pc.machine, platform::kLpt1Base), state};
  const std::int16_t result = channel.put_block(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  Outcome o = outcome_of(pc, result, events);
  o.keys_left = static_cast<std::size_t>(state.last);  // the code the send ended with
  return o;
}

}  // namespace

TEST(ChannelRuns, BiosRunIsTheBytesOneByOneWithEventsAndKeysMidway) {
  for (int count : {1, 2, 3, 200, 1000}) {
    const auto bytes = job_bytes(count);
    for (const Midway& m : kMidways) {
      const Outcome by_bytes = bios_send(m, Path::bytes, bytes);
      EXPECT_EQ(bios_send(m, Path::run, bytes), by_bytes) << count << " bytes, " << m.name;
      EXPECT_EQ(bios_send(m, Path::vectors, bytes), by_bytes) << count << " bytes, " << m.name;
    }
  }
  // The cases do what they say: an Esc midway stops the run, a plain key is taken and lost.
  const auto bytes = job_bytes(1000);
  const Outcome esc = bios_send(kMidways[6], Path::run, bytes);
  EXPECT_EQ(esc.result, 0);
  EXPECT_GT(esc.sent.size(), 10u);
  EXPECT_LT(esc.sent.size(), 100u);
  const Outcome key = bios_send(kMidways[7], Path::run, bytes);
  EXPECT_EQ(key.result, 1);
  EXPECT_EQ(key.sent, bytes);
  EXPECT_EQ(key.keys_left, 0u);
  EXPECT_EQ(key.now, 1000u * detail::kReadyRoundTicks + 1) << "eight ticks a byte and the one key read";
}

TEST(ChannelRuns, BiosRunAfterAStrobeLeftHighSendsWhatTheBytesWould) {
  for (const bool run : {false, true}) {
    ChannelPc pc;
    pc.port.out(platform::kLpt1Base + 2, 0x0D);  // the strobe left active
    auto env = pc.env();
    const BiosChannel channel{env};
    const auto bytes = job_bytes(50);
    if (run)
      ASSERT_EQ(channel.put_run(bytes.data(), 50), 1);
    else
      for (std::uint8_t b : bytes) ASSERT_EQ(channel(b), 1);
    // The write that raised the strobe sent the data lines' 0x00; the first byte's own strobe
    // finds it raised and sends nothing.
    std::vector<std::uint8_t> expected(bytes.begin() + 1, bytes.end());
    expected.insert(expected.begin(), 0x00);
    EXPECT_EQ(pc.sent(), expected) << (run ? "run" : "bytes");
    EXPECT_EQ(pc.printer.bytes_received, 50u);
  }
}

TEST(ChannelRuns, GuardedRunIsTheBytesOneByOneWithEventsMidway) {
  for (int count : {1, 2, 5, 300, 4000}) {
    auto bytes = job_bytes(count);
    for (const bool terminated : {true, false}) {
      bytes.back() = terminated ? 0x00 : 0x41;
      for (const Midway& m : kMidways) {
        const Outcome by_bytes = guarded_send(m, true, bytes);
        EXPECT_EQ(guarded_send(m, false, bytes), by_bytes) << count << " bytes, " << m.name;
      }
    }
  }
}

TEST(ChannelRuns, GuardedRunStopsWhereTheLinesSayAsTheBytesDo) {
  const PrinterCondition conditions[] = {PrinterCondition::off_line(), PrinterCondition::io_error(),
                                         PrinterCondition::out_of_paper(), PrinterCondition::busy_now()};
  for (const PrinterCondition& c : conditions) {
    const auto send = [&](bool forwarded) {
      ChannelPc pc;
      test_support::ForwardingPrinter forwarding(pc.printer);
      if (forwarded) pc.port.attach(&forwarding);
      pc.printer.set_idle(c);
      GuardedPortChannel::State state{platform::kLpt1Base, GuardedResult::done};
      const GuardedPortChannel channel{PortAccess(pc.machine, platform::kLpt1Base), state};
      const auto bytes = job_bytes(20);
      channel.put_block(bytes.data(), 20);
      return std::tuple(state.last, pc.sent(), pc.machine.clock.now(), pc.printer.status_polls);
    };
    EXPECT_EQ(send(false), send(true)) << int(c.status_lines());
  }
}
