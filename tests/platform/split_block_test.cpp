// A resident-driver-shaped program on the machine's devices: a block crossing a 128 KiB boundary
// goes out in two parts, the second programmed from the card's interrupt handler, with the
// multi-byte register writes between cli and sti. The card must receive the block whole and in
// order, and each part must end in exactly one interrupt.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cards/card_settings.h"
#include "platform/machine.h"
#include "tests/platform/card_block.h"

using namespace platform;

namespace {

constexpr std::uint16_t kBase = 0x2A8;
constexpr unsigned kIrq = 10;
constexpr unsigned kChannel = 5;

struct Resident {
  explicit Resident(Machine& machine) : m(machine) {
    m.interrupts.set_vector(m.pics.vector_of(kIrq),
                            m.interrupts.install_member<Resident, &Resident::card_interrupt>(this, "card interrupt"));
    m.io.out(hw::kPicSecondMask, static_cast<std::uint8_t>(m.io.in(hw::kPicSecondMask) & ~(1u << (kIrq - 8))));
  }

  void program(std::uint8_t page, std::uint16_t address, std::uint16_t count) {
    test_support::program_card_block(m, kBase, cards::kDmaRecords[kChannel], page, address, count);
  }

  // Starts `units` words at page:address, split where the address would wrap.
  void start(std::uint8_t page, std::uint16_t address, std::uint32_t units) {
    page_ = page;
    std::uint16_t count = static_cast<std::uint16_t>(units - 1);
    if (0xFFFF - address < count) {
      remaining_ = static_cast<std::uint16_t>(count - (0xFFFF - address));
      count = static_cast<std::uint16_t>(0xFFFF - address);
      split_ = true;
    }
    busy_ = true;
    program(page, address, count);
  }

  void card_interrupt(Regs&) {
    ++interrupts;
    if (m.io.in(kBase + cards::kCardControl) == cards::CardStatus::kReady && busy_) {
      if (!split_) {
        busy_ = false;
      } else {
        split_ = false;
        page_ = static_cast<std::uint8_t>(page_ + 2);
        program(page_, 0, static_cast<std::uint16_t>(remaining_ - 1));
      }
    }
    m.io.out(hw::kPicCommand, hw::kEndOfInterrupt);
    m.io.out(hw::kPicSecondCommand, hw::kEndOfInterrupt);
  }

  Machine& m;
  bool busy_ = false, split_ = false;
  std::uint8_t page_ = 0;
  std::uint16_t remaining_ = 0;
  int interrupts = 0;
};

}  // namespace

TEST(SplitBlock, ASecondPartProgrammedFromTheInterruptFollowsTheFirstInOrder) {
  CaptureSink received;
  Machine m(BoardDescription{.interface_cards = {{.base = kBase, .irq = kIrq, .dma_channel = kChannel, .sink = &received}}});
  Resident resident(m);
  // 8 words: the last 5 of the block at 0x20000 and the first 3 of the block at 0x40000.
  std::vector<std::uint8_t> expected;
  for (std::uint32_t i = 0; i < 16; ++i) {
    const std::uint32_t at = i < 10 ? 0x20000 + 0x1FFF6 + i : 0x40000 + (i - 10);
    m.memory.write8(at, static_cast<std::uint8_t>(0xA0 + i));
    expected.push_back(static_cast<std::uint8_t>(0xA0 + i));
  }
  m.memory.write8(0x20000, 0xEE);  // where a wrap without the split would read from

  std::vector<PortWrite> writes;
  m.io.trace = &writes;
  resident.start(0x02, 0xFFFB, 8);
  for (int i = 0; i < 10 && resident.busy_; ++i) (void)m.io.in(kBase + cards::kCardControl);

  EXPECT_FALSE(resident.busy_);
  EXPECT_EQ(resident.interrupts, 2);
  EXPECT_EQ(received.bytes, expected);
  EXPECT_EQ(m.interface_card()->blocks_received, 2u);
  EXPECT_EQ(m.pics.first().in_service() | m.pics.second().in_service(), 0);
  EXPECT_TRUE(m.cpu.interrupt_flag);

  // The second part is programmed inside the first interrupt; the second interrupt is held until
  // that handler has ended it at both controllers, and then enters at once.
  const auto part = [](std::uint8_t page, std::uint16_t address, std::uint16_t count) {
    return std::vector<PortWrite>{{0xD4, 0x05}, {kBase + 3, 0x10}, {0xD6, 0x49}, {0xD8, 0x00},
                                  {0xC4, static_cast<std::uint8_t>(address)}, {0xC4, static_cast<std::uint8_t>(address >> 8)},
                                  {0xC6, static_cast<std::uint8_t>(count)}, {0xC6, static_cast<std::uint8_t>(count >> 8)},
                                  {0x8B, page}, {0xD4, 0x01}};
  };
  std::vector<PortWrite> expected_writes = part(0x02, 0xFFFB, 4);
  for (const PortWrite& w : part(0x04, 0x0000, 2)) expected_writes.push_back(w);
  for (int handler = 0; handler < 2; ++handler) {
    expected_writes.push_back({0x20, 0x20});
    expected_writes.push_back({0xA0, 0x20});
  }
  EXPECT_EQ(writes, expected_writes);
}
