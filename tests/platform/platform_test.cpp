/*
 * Exercises the machine's basic services as a DOS program meets them: hooked vectors, keyboard,
 * console, parallel port and memory segments. Most tests load a register set, raise a software
 * interrupt and compare the returned registers with the device's own state. The same register set
 * is often reused, so AX is loaded again before each call because results come back in it.
 */
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "platform/scripted_printer.h"

using namespace platform;

TEST(Interrupts, AResidentHandlerCanHookAVectorAndChain) {
  Machine m;
  // The old vector is saved before it is replaced; the handler needs it to pass calls on.
  const FarPtr bios = m.interrupts.vector(0x17);
  int hooked = 0;
  const FarPtr mine = m.interrupts.install_native(
      [&](Regs& r) {
        ++hooked;
        if (r.dx == 3) {
          r.set_ah(0x90);  // served here
          return;
        }
        // Goes through the saved address, since raising 0x17 again would only re-enter this
        // handler.
        m.interrupts.call_far(bios, r);  // everything else goes on to the BIOS
      },
      "resident");
  m.interrupts.set_vector(0x17, mine);

  Regs r;
  r.ax = 0x0200;
  r.dx = 3;
  m.int86(0x17, r);
  EXPECT_EQ(r.ah(), 0x90);
  r.ax = 0x0200;
  r.dx = 0;  // LPT1 has no port: the BIOS says time-out
  m.int86(0x17, r);
  EXPECT_EQ(r.ah(), printer_status::kTimeOut);
  EXPECT_EQ(hooked, 2);
  EXPECT_EQ(m.memory.read8(mine.linear()), 0xCF) << "a native entry holds an IRET";
}

TEST(Keyboard, BiosAndDosSeeTheSameBuffer) {
  Machine m;
  Regs r;
  r.ax = 0x0100;
  m.int86(0x16, r);
  EXPECT_TRUE(r.zero);
  m.keyboard.press('x', 0x2D);
  r.ax = 0x0100;
  m.int86(0x16, r);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x2D78) << "status leaves the key waiting";
  r.ax = 0x0B00;
  m.int86(0x21, r);
  EXPECT_EQ(r.al(), 0xFF);
  r.ax = 0x0100;
  m.int86(0x21, r);  // DOS read with echo
  EXPECT_EQ(r.al(), 'x');
  EXPECT_EQ(m.console.text, "x");
  EXPECT_EQ(m.keyboard.pending(), 0u);

  std::atomic<bool> esc{true};
  // The buffer is empty by now, so the read can be satisfied only by the request, which is cleared
  // once taken.
  m.keyboard.set_esc_request(&esc);
  r.ax = 0x0000;
  m.int86(0x16, r);
  EXPECT_EQ(r.al(), 0x1B) << "an outside Esc request becomes a keystroke";
  EXPECT_FALSE(esc);
}

TEST(Dos, ConsoleHandlesStringsAndCharacters) {
  Machine m;
  const std::uint16_t seg = m.allocate_segment(64);
  // Offset 0 holds the device name with its terminator, and offset 4 the text up to the '$' that
  // function 0x09 stops at.
  m.memory.write(FarPtr{0, seg}, "con\0Hello$", 10);
  Regs r;
  r.ax = 0x3D02;
  r.ds = seg;
  r.dx = 0;
  m.int86(0x21, r);
  ASSERT_FALSE(r.carry);
  const std::uint16_t handle = r.ax;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = 3;
  r.dx = 4;
  m.int86(0x21, r);
  EXPECT_EQ(r.ax, 3);
  r.ax = 0x0900;
  r.dx = 4;
  m.int86(0x21, r);
  r.ax = 0x0200;
  r.dx = 7;
  m.int86(0x21, r);
  // The handle write gives "Hel", the string call "Hello" and the character call the bell.
  EXPECT_EQ(m.console.text, "HelHello\a");
  r.ax = 0x3E00;
  r.bx = handle;
  m.int86(0x21, r);
  EXPECT_FALSE(r.carry);
  r.ax = 0x3E00;
  m.int86(0x21, r);
  EXPECT_TRUE(r.carry) << "a closed handle is gone";
}

TEST(ParallelPort, StrobeDeliversTheDataByteAndTheBiosReportsStatus) {
  Machine m;
  CaptureSink sink;
  ScriptedPrinter printer(sink);
  std::vector<PortWrite> trace;
  ParallelPort& port = m.attach_parallel_port(0, kLpt1Base, &printer);
  port.trace = &trace;
  EXPECT_EQ(bios_data_area::lpt_base(m.memory, 0), kLpt1Base);

  EXPECT_EQ(m.io.in(kLpt1Base + 1) & port_status::kNotBusy, port_status::kNotBusy);
  Regs r;
  r.ax = 0x0041;  // print 'A' on LPT1
  r.dx = 0;
  m.int86(0x17, r);
  EXPECT_EQ(r.ah(), 0x90);
  // The data byte goes out first, then bit 0 of the control port is raised and dropped to strobe
  // it.
  EXPECT_EQ(trace, (std::vector<PortWrite>{{kLpt1Base, 0x41}, {kLpt1Base + 2, 0x0D}, {kLpt1Base + 2, 0x0C}}));
  printer.flush();
  EXPECT_EQ(sink.bytes, std::vector<std::uint8_t>{0x41});

  struct Case {
    PrinterCondition condition;
    std::uint8_t bios_status;
  };
  for (const Case& c : {Case{PrinterCondition::busy_now(), 0x10}, Case{PrinterCondition::off_line(), 0x80},
                        Case{PrinterCondition::io_error(), 0x98}, Case{PrinterCondition::out_of_paper(), 0xB0}}) {
    // Scripted afresh for each case, and used up by the one status call that follows.
    printer.script(c.condition, 1);
    r.ax = 0x0200;
    m.int86(0x17, r);
    EXPECT_EQ(r.ah(), c.bios_status);
  }
}

TEST(Machine, SegmentsAreAllocatedApartAndReused) {
  Machine m;
  const std::uint16_t a = m.allocate_segment(40000);
  const std::uint16_t b = m.allocate_segment(16);
  // Segments count in 16-byte paragraphs, so 40000 bytes take 2500 of them.
  EXPECT_GE(b, a + 40000 / 16);
  m.free_segment(a);
  EXPECT_EQ(m.allocate_segment(100), a);
  // Conventional memory is 640 KiB, or 655360 bytes; failure is reported as segment 0.
  EXPECT_EQ(m.allocate_segment(700000), 0) << "more than conventional memory";
}
