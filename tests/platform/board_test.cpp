/*
 * Checks how a machine is built from a board description and how its clock advances. The first
 * tests look at where ports, cards and drive C end up and at which cards the constructor rejects.
 * The others count the ticks that port accesses and software interrupts cost, and show when
 * scheduled work gets to run. Sinks and printers are passed by address, so they are declared
 * before the machine and outlive it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/machine.h"
#include "platform/scripted_printer.h"
#include "tests/support/scratch_dir.h"

using namespace platform;

TEST(Board, TheDescriptionPlacesPortsAndCards) {
  CaptureSink printed, received;
  ScriptedPrinter printer(printed);
  Machine m(BoardDescription{
      .parallel_ports = {{.lpt = 0, .base = kLpt1Base, .printer = &printer}, {.lpt = 1, .base = kLpt2Base}},
      .interface_cards = {{.base = 0x300, .irq = 5, .dma_channel = 1, .sink = &received}},
  });
  EXPECT_EQ(bios_data_area::lpt_base(m.memory, 0), kLpt1Base);
  EXPECT_EQ(bios_data_area::lpt_base(m.memory, 1), kLpt2Base);
  EXPECT_EQ(m.parallel_port(0)->printer(), &printer);
  EXPECT_EQ(m.parallel_port(1)->printer(), nullptr);
  ASSERT_NE(m.interface_card(), nullptr);
  // The card answers above its base too: 0x303 is the fourth port counting from 0x300.
  EXPECT_EQ(m.io.device_at(0x303), m.interface_card());
  EXPECT_EQ(m.interface_card(1), nullptr);

  // Ports, cards and drive C exist only when described; asking for an absent one gives null.
  const Machine plain;
  EXPECT_EQ(plain.parallel_port(0), nullptr);
  EXPECT_EQ(plain.interface_card(), nullptr);
  EXPECT_EQ(plain.dos.drive(Dos::kDriveC), nullptr);

  const test_support::ScratchDir folder("board_drive_c");
  const Machine with_c(BoardDescription{.drive_c = folder.path()});
  ASSERT_NE(with_c.dos.drive(Dos::kDriveC), nullptr);
  EXPECT_EQ(with_c.dos.drive(Dos::kDriveC)->root(), folder.string());
}

TEST(Board, RefusesACardItCannotWire) {
  struct Case {
    const char* why;
    cards::InterfaceCardSlot slot;
    const char* message;
  };
  const Case cases[] = {
      {"cascade line", {.base = 0x300, .irq = 2, .dma_channel = 5}, "interrupt line 2"},
      {"no such line", {.base = 0x300, .irq = 16, .dma_channel = 5}, "interrupt line 16"},
      {"cascade channel", {.base = 0x300, .irq = 10, .dma_channel = 4}, "DMA channel 4"},
      {"no such channel", {.base = 0x300, .irq = 10, .dma_channel = 8}, "DMA channel 8"},
      {"on the printer port", {.base = 0x376, .irq = 10, .dma_channel = 5}, "is taken"},
      {"on the interrupt controller", {.base = 0x20, .irq = 10, .dma_channel = 5}, "is taken"},
  };
  for (const Case& c : cases) {
    try {
      Machine m(BoardDescription{.parallel_ports = {{.lpt = 0, .base = kLpt1Base}}, .interface_cards = {c.slot}});
      ADD_FAILURE() << c.why << ": built";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.why << ": " << e.what();
    }
  }
  // Bases and interrupt lines differ here, so DMA channel 5, wanted by both cards, is the conflict
  // under test.
  EXPECT_THROW(Machine(BoardDescription{.interface_cards = {{.base = 0x300, .irq = 10, .dma_channel = 5},
                                                            {.base = 0x310, .irq = 11, .dma_channel = 5}}}),
               std::invalid_argument);
}

TEST(Board, EveryBusAccessAndSoftwareInterruptIsOneTick) {
  CaptureSink printed;
  ScriptedPrinter printer(printed);
  Machine m(BoardDescription{.parallel_ports = {{.lpt = 0, .base = kLpt1Base, .printer = &printer}}});
  struct Case {
    const char* what;
    std::function<void()> run;
    hw::Clock::Tick ticks;
  };
  Regs r;
  // Port accesses made inside an interrupt count as well: printing a byte costs 1 for the
  // interrupt, 1 for the read and 3 for the writes. The cases share r, so each one loads the
  // registers it relies on before its call.
  const Case cases[] = {
      {"bus read", [&] { (void)m.io.in(0x21); }, 1},
      {"bus write", [&] { m.io.out(0x80, 1); }, 1},
      {"unclaimed port", [&] { (void)m.io.in(0x1234); }, 1},
      {"port status by name", [&] { (void)m.parallel_port(0)->read_status(); }, 1},
      {"port data and control by name", [&] { m.parallel_port(0)->write_data(1); m.parallel_port(0)->write_control(0x0C); }, 2},
      {"DOS call", [&] { r.ax = 0x0B00; m.int86(0x21, r); }, 1},
      {"keyboard status", [&] { r.ax = 0x0100; m.int86(0x16, r); }, 1},
      {"printer status: the interrupt and one read", [&] { r.ax = 0x0200; r.dx = 0; m.int86(0x17, r); }, 2},
      {"print a byte: the interrupt, a read and three writes", [&] { r.ax = 0x0041; r.dx = 0; m.int86(0x17, r); }, 5},
  };
  for (const Case& c : cases) {
    // Ticks add up on the one machine, so each case is measured from a reading taken just before
    // it.
    const hw::Clock::Tick before = m.clock.now();
    c.run();
    EXPECT_EQ(m.clock.now() - before, c.ticks) << c.what;
  }
}

TEST(Board, ADirectWriteOnAPortLeavesDueWorkToTheNextStatusRead) {
  Machine m(BoardDescription{.parallel_ports = {{.lpt = 0, .base = kLpt1Base}}});
  ParallelPort& port = *m.parallel_port(0);
  int ran = 0;
  // A delay of 0 makes the work due at once, but it waits until an access looks for due work.
  m.clock.schedule(0, [](void* n) { ++*static_cast<int*>(n); }, &ran);
  // Writes made by name still cost a tick each, as counted in the test before, yet they run
  // nothing.
  port.write_data(0x41);
  port.write_control(0x0D);
  EXPECT_EQ(ran, 0);
  (void)port.read_status();
  EXPECT_EQ(ran, 1);
  // The count then reaches 2 and not 3, so work that has already run is not run again.
  m.clock.schedule(0, [](void* n) { ++*static_cast<int*>(n); }, &ran);
  m.io.out(kLpt1Base, 0x42);  // through the bus every access looks
  EXPECT_EQ(ran, 2);
}
