// orvport's port writes as one ordered list, written out by hand for a word channel on the second
// interrupt controller: installation, a print byte, initialise, a block that crosses the end of its
// 128 KiB block (its first part from function 3, its second and its end from the card's
// interrupt), and the card commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cards/card_settings.h"
#include "tests/platform/dos_test_drive.h"
#include "tools/orvport/orvport.h"

namespace {

using platform::PortWrite;
using platform::Regs;

// Base 0x300, interrupt 11 (second controller, mask port 0xA1, bit 0x08), DMA channel 6 (mask
// 0xD4, mode 0xD6, clear 0xD8, page 0x89, address 0xC8, count 0xCA; mode 0x4A, masked 0x06,
// unmasked 0x02), printer 2.
class OrvportWrites : public testing::Test {
 protected:
  OrvportWrites() {
    const auto record = platform::cards::dialogue_record(2, 0x300, 11, 6);
    tree.dir("ORVANE");
    tree.file("ORVANE/ORVTMP.DAT", std::string(reinterpret_cast<const char*>(record.bytes().data()), 42));
    machine.emplace(tools::orvport::card_board(tree.root().string(), tools::orvport::find_config(tree.root().string()),
                                               &received));
    machine->io.trace = &writes;
  }

  Regs call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t bx = 0, std::uint16_t cx = 0) {
    Regs r;
    r.ax = static_cast<std::uint16_t>(function << 8 | al);
    r.bx = bx;
    r.cx = cx;
    r.dx = 2;
    machine->int86(0x17, r);
    return r;
  }

  // The writes so far; the value written to the byte-pointer port does not matter and reads as 0.
  std::vector<PortWrite> taken() {
    std::vector<PortWrite> w = writes;
    for (PortWrite& p : w)
      if (p.port == 0xD8) p.value = 0;
    writes.clear();
    return w;
  }

  dos_test::TempTree tree{"orvport_independent"};
  platform::CaptureSink received;
  std::vector<PortWrite> writes;
  std::optional<platform::Machine> machine;
};

TEST_F(OrvportWrites, InstallationByteAndInitialise) {
  const std::uint8_t mask_before = machine->io.in(0xA1);
  ASSERT_TRUE(tools::orvport::install(*machine).resident);
  EXPECT_EQ(taken(), (std::vector<PortWrite>{{0xA1, static_cast<std::uint8_t>(mask_before & 0xF7)},
                                              {0x302, 0x00},
                                              {0x302, 0x14},
                                              {0x301, 0x1C}}));
  EXPECT_EQ(call(0, 0x5A).ax, 0x105A);
  EXPECT_EQ(taken(), (std::vector<PortWrite>{{0x301, 0x1C}, {0x300, 0x5A}}));
  EXPECT_EQ(call(1, 0x33).ax, 0x9033);
  EXPECT_EQ(taken(), (std::vector<PortWrite>{{0x301, 0x20}, {0x301, 0x00}}));
  for (std::uint8_t f : {6, 7, 8, 9}) EXPECT_EQ(call(f, 0x44).ax, f << 8 | 0x44) << int{f};
  EXPECT_EQ(taken(), (std::vector<PortWrite>{{0x303, 0x28}, {0x303, 0x24}, {0x303, 0x22}, {0x303, 0x21}}));
}

TEST_F(OrvportWrites, SplitBlockProgramsTheChannelTwiceAndEndsEveryInterruptAtBothControllers) {
  ASSERT_TRUE(tools::orvport::install(*machine).resident);
  taken();
  // Page 4, word 0xF000, 0x2000 words: 0x0FFF + 1 to the end of the 128 KiB block, then 0x1000
  // from word 0 of page 6.
  EXPECT_EQ(call(3, 0x04, 0xF000, 0x2000).ax, 0x0304);
  EXPECT_EQ(call(4, 0x55).ax, 0x0455);
  const std::vector<PortWrite> program_first{{0xD4, 0x06}, {0x303, 0x10}, {0xD6, 0x4A}, {0xD8, 0x00},
                                             {0xC8, 0x00}, {0xC8, 0xF0},  {0xCA, 0xFF}, {0xCA, 0x0F},
                                             {0x89, 0x04}, {0xD4, 0x02}};
  const std::vector<PortWrite> program_second{{0xD4, 0x06}, {0x303, 0x10}, {0xD6, 0x4A}, {0xD8, 0x00},
                                              {0xC8, 0x00}, {0xC8, 0x00},  {0xCA, 0xFF}, {0xCA, 0x0F},
                                              {0x89, 0x06}, {0xD4, 0x02}};
  std::vector<PortWrite> expected{{0x301, 0x1D}};
  expected.insert(expected.end(), program_first.begin(), program_first.end());
  // The interrupt after the first part: control, control again, the second part, end of interrupt.
  expected.push_back({0x301, 0x1D});
  expected.push_back({0x301, 0x1D});
  expected.insert(expected.end(), program_second.begin(), program_second.end());
  expected.push_back({0x20, 0x20});
  expected.push_back({0xA0, 0x20});
  // The interrupt after the last part: control, end of interrupt.
  expected.push_back({0x301, 0x1D});
  expected.push_back({0x20, 0x20});
  expected.push_back({0xA0, 0x20});
  EXPECT_EQ(taken(), expected);
  EXPECT_EQ(received.bytes.size(), 0x4000u) << "0x2000 words";
}

TEST_F(OrvportWrites, InterruptWhileTheCardIsNotReadyOnlyEndsTheInterrupt) {
  ASSERT_TRUE(tools::orvport::install(*machine).resident);
  machine->interface_card()->interrupt_delay = 10;
  EXPECT_EQ(call(3, 0x04, 0x0000, 0x0010).ax, 0x0304);
  taken();
  machine->interface_card()->script_status(0x5F, 1);
  machine->clock.advance(10);
  EXPECT_EQ(machine->interface_card()->interrupts_raised, 1u);
  EXPECT_EQ(taken(), (std::vector<PortWrite>{{0x20, 0x20}, {0xA0, 0x20}})) << "no control write, nothing programmed";
  EXPECT_TRUE(tools::orvport::block_running(*machine)) << "the block is still counted as running";
}

}  // namespace
