/*
 * Checks how the machine's pair of interrupt controllers holds, orders and ends requests.
 * HookedLine installs a recording handler, a test pulses a line, and a port access gives the
 * machine the moment to enter the handler. Delivery needs the line unmasked, the processor's
 * interrupt flag set and no line of equal or higher priority still in service. The tests take away
 * one of these conditions at a time and watch the request wait.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"

using namespace platform;

namespace {

// A machine with a handler on one interrupt's vector that records each entry and, unless told
// otherwise, ends the interrupt as a handler on that line must.
struct HookedLine {
  explicit HookedLine(unsigned line) : irq(line) { hook(irq); }

  // May be called for further lines. The vector is looked up at the time of the call, so a line
  // must be hooked again after its controller's vectors move.
  void hook(unsigned line) {
    const std::uint8_t vector = m.pics.vector_of(line);
    m.interrupts.set_vector(vector, m.interrupts.install_native(
                                        [this, line](Regs&) {
                                          entries.push_back(line);
                                          flag_inside.push_back(m.cpu.interrupt_flag);
                                          // Read at each entry, so a test can clear it after
                                          // hooking; the line then stays in service until the test
                                          // ends it.
                                          if (!send_eoi) return;
                                          m.io.out(hw::kPicCommand, hw::kEndOfInterrupt);
                                          if (line >= 8) m.io.out(hw::kPicSecondCommand, hw::kEndOfInterrupt);
                                        },
                                        "test handler " + std::to_string(line)));
  }
  void unmask(unsigned line) {
    const std::uint16_t port = line < 8 ? hw::kPicMask : hw::kPicSecondMask;
    // Reads the mask back and clears one bit, leaving the other lines as they were.
    m.io.out(port, static_cast<std::uint8_t>(m.io.in(port) & ~(1u << (line % 8))));
  }
  // A read of a port outside the controllers, used only to let a waiting interrupt in.
  void one_access() { (void)m.io.in(0x80); }

  Machine m;
  unsigned irq;
  bool send_eoi = true;
  std::vector<unsigned> entries;
  std::vector<bool> flag_inside;
};

struct LineCase {
  unsigned irq;
  std::uint8_t vector;
  std::uint16_t mask_port;
  std::uint8_t mask_bit;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << "irq " << c.irq; }
const LineCase kCardLines[] = {{3, 0x0B, 0x21, 0x08},  {4, 0x0C, 0x21, 0x10},  {5, 0x0D, 0x21, 0x20},
                               {7, 0x0F, 0x21, 0x80},  {10, 0x72, 0xA1, 0x04}, {11, 0x73, 0xA1, 0x08},
                               {12, 0x74, 0xA1, 0x10}, {15, 0x77, 0xA1, 0x80}};

class EveryCardLine : public testing::TestWithParam<LineCase> {};

}  // namespace

TEST_P(EveryCardLine, EntersItsVectorOnceUnmaskedWithInterruptsDisabledInside) {
  const LineCase c = GetParam();
  HookedLine t(c.irq);
  EXPECT_EQ(t.m.pics.vector_of(c.irq), c.vector);

  t.m.pics.pulse(c.irq);
  t.one_access();
  EXPECT_TRUE(t.entries.empty()) << "masked at start, as the BIOS leaves it";

  // The write itself lets the interrupt in, with no further access before the check.
  t.m.io.out(c.mask_port, static_cast<std::uint8_t>(t.m.io.in(c.mask_port) & ~c.mask_bit));
  EXPECT_EQ(t.entries, std::vector<unsigned>{c.irq}) << "the held request enters right after the unmask";
  EXPECT_EQ(t.flag_inside, std::vector<bool>{false});
  EXPECT_TRUE(t.m.cpu.interrupt_flag) << "restored on return";
  // Zero from both means the handler's ends of interrupt left no line in service, the cascade
  // included.
  EXPECT_EQ(t.m.pics.first().in_service() | t.m.pics.second().in_service(), 0);

  t.one_access();
  EXPECT_EQ(t.entries.size(), 1u) << "one edge, one interrupt";
}

INSTANTIATE_TEST_SUITE_P(Pic, EveryCardLine, testing::ValuesIn(kCardLines),
                         [](const testing::TestParamInfo<LineCase>& i) { return "irq" + std::to_string(i.param.irq); });

TEST(Pic, ClearedInterruptFlagHoldsTheRequestUntilTheTickAfterSti) {
  HookedLine t(5);
  t.unmask(5);
  t.m.cli();
  t.m.pics.pulse(5);
  for (int i = 0; i < 3; ++i) t.one_access();
  EXPECT_TRUE(t.entries.empty());
  t.m.sti();
  EXPECT_TRUE(t.entries.empty()) << "taken at the next instruction boundary, not inside sti";
  t.one_access();
  EXPECT_EQ(t.entries.size(), 1u);
}

TEST(Pic, ALineInServiceHoldsItsNextRequestUntilBothControllersHaveEnded) {
  HookedLine t(10);
  t.send_eoi = false;
  t.unmask(10);
  t.m.pics.pulse(10);
  t.one_access();
  ASSERT_EQ(t.entries.size(), 1u);

  // This second edge is latched while the first is still being served, and it is not lost.
  t.m.pics.pulse(10);
  t.one_access();
  EXPECT_EQ(t.entries.size(), 1u) << "still in service";
  t.m.io.out(hw::kPicSecondCommand, hw::kEndOfInterrupt);
  EXPECT_EQ(t.entries.size(), 1u) << "the first controller still serves its cascade line";
  t.m.io.out(hw::kPicCommand, hw::kEndOfInterrupt);
  EXPECT_EQ(t.entries.size(), 2u);
}

TEST(Pic, RequestsWaitingTogetherEnterInPriorityOrder) {
  HookedLine t(7);
  t.hook(3);
  t.hook(12);
  t.unmask(3);
  t.unmask(7);
  t.unmask(12);
  t.m.cli();
  // Pulsed out of priority order on purpose, with interrupts off, so that all three wait together.
  t.m.pics.pulse(7);
  t.m.pics.pulse(12);
  t.m.pics.pulse(3);
  t.m.sti();
  // One access suffices for all three, as each request enters once the handler before it has ended
  // its own.
  t.one_access();
  EXPECT_EQ(t.entries, (std::vector<unsigned>{12, 3, 7})) << "the second controller comes in on line 2, ahead of 3";
}

TEST(Pic, AnUnhookedLineIsEndedByTheMachineSoItDoesNotStick) {
  Machine m;
  // Unmasks all lines without installing a handler for either of the two pulsed below.
  m.io.out(hw::kPicMask, 0x00);
  m.io.out(hw::kPicSecondMask, 0x00);
  for (const unsigned irq : {4u, 11u}) {
    m.pics.pulse(irq);
    (void)m.io.in(0x80);
    EXPECT_EQ(m.pics.first().in_service(), 0) << irq;
    EXPECT_EQ(m.pics.second().in_service(), 0) << irq;
    EXPECT_FALSE(m.pics.interrupt_pending()) << irq;
  }
}

TEST(Pic, ASoftwareInterruptHandlerRunsWithInterruptsDisabledAndARequestWaitsForItsReturn) {
  HookedLine t(3);
  t.unmask(3);
  // Both starting values are ones the checks reject, so the test fails if the handler never runs.
  bool flag_in_service = true;
  std::size_t entries_inside = 99;
  t.m.interrupts.set_vector(0x60, t.m.interrupts.install_native(
                                      [&](Regs&) {
                                        flag_in_service = t.m.cpu.interrupt_flag;
                                        t.m.pics.pulse(3);
                                        t.one_access();  // IF is clear: held
                                        entries_inside = t.entries.size();
                                      },
                                      "software service"));
  Regs r;
  t.m.int86(0x60, r);
  EXPECT_FALSE(flag_in_service);
  EXPECT_EQ(entries_inside, 0u);
  EXPECT_TRUE(t.m.cpu.interrupt_flag);
  t.one_access();
  EXPECT_EQ(t.entries.size(), 1u);
}

TEST(Pic, ReinitialisingTheFirstControllerMovesItsVectorsAndClearsItsMask) {
  HookedLine t(3);
  for (const PortWrite& w : std::vector<PortWrite>{{0x20, 0x11}, {0x21, 0x50}, {0x21, 0x04}, {0x21, 0x01}})
    t.m.io.out(w.port, w.value);
  EXPECT_EQ(t.m.pics.vector_of(3), 0x53);
  EXPECT_EQ(t.m.io.in(hw::kPicMask), 0x00);
  t.hook(3);  // now at 0x53
  // No unmask is needed, because initialisation cleared the mask.
  t.m.pics.pulse(3);
  t.one_access();
  EXPECT_EQ(t.entries.size(), 1u);
}

TEST(Pic, TheCommandPortReadsRequestsOrServiceAsSelected) {
  HookedLine t(4);
  t.send_eoi = false;
  t.m.pics.pulse(4);  // masked: requested, not served
  EXPECT_EQ(t.m.io.in(hw::kPicCommand), 0x10);
  // This enters the handler, which sends no end of interrupt, so the bit moves from requested to
  // in service.
  t.unmask(4);
  t.m.io.out(hw::kPicCommand, 0x0B);  // read the in-service register
  EXPECT_EQ(t.m.io.in(hw::kPicCommand), 0x10);
  t.m.io.out(hw::kPicCommand, hw::PicCommand::specific_eoi(4).value);
  EXPECT_EQ(t.m.io.in(hw::kPicCommand), 0x00);
}
