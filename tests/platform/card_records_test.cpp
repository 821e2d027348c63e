// The interrupt and DMA records a configuration stores are what a resident program programs the
// controllers with, register by register: taken as they are, they must unmask the card's line,
// reach its vector, and run a block on its channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cards/card_settings.h"
#include "platform/machine.h"
#include "tests/platform/card_block.h"

using namespace platform;
using namespace platform::cards;

namespace {

struct Setting {
  unsigned irq;
  unsigned dma;
};

void PrintTo(const Setting& c, std::ostream* out) { *out << "irq " << c.irq << ", dma " << c.dma; }
// Every DMA setting, each with an interrupt line on one controller or the other.
const Setting kSettings[] = {{3, 1}, {12, 3}, {10, 5}, {5, 6}, {15, 7}, {7, 5}, {11, 6}, {4, 7}};

class EverySetting : public testing::TestWithParam<Setting> {};

}  // namespace

TEST_P(EverySetting, TheStoredRecordsProgramTheBoardsControllers) {
  const Setting s = GetParam();
  const IrqRecord irq = kIrqRecords[s.irq];
  const DmaRecord dma = kDmaRecords[s.dma];

  const hw::DmaChannelPorts ports = hw::dma_channel_ports(s.dma);
  EXPECT_EQ((std::vector<unsigned>{dma.dma_mask_port, dma.dma_mode_port, dma.dma_clear_port, dma.dma_page_port,
                                   dma.dma_address_port, dma.dma_count_port, dma.dma_address_shift}),
            (std::vector<unsigned>{ports.mask, ports.mode, ports.clear, ports.page, ports.address, ports.count,
                                   ports.address_shift}));
  EXPECT_EQ(hw::DmaMode{dma.dma_mode_value}.transfer(), hw::DmaTransfer::from_memory);
  EXPECT_EQ(hw::DmaMode{dma.dma_mode_value}.channel(), s.dma & 3);

  CaptureSink received;
  Machine m(BoardDescription{.interface_cards = {{.base = 0x2A8,
                                                  .irq = static_cast<std::uint8_t>(s.irq),
                                                  .dma_channel = static_cast<std::uint8_t>(s.dma),
                                                  .sink = &received}}});
  EXPECT_EQ(irq.vector_address / 4, m.pics.vector_of(s.irq));
  int entered = 0;
  m.interrupts.set_vector(static_cast<std::uint8_t>(irq.vector_address / 4),
                          m.interrupts.install_native(
                              [&](Regs&) {
                                ++entered;
                                m.io.out(0x20, 0x20);
                                if (irq.on_second_pic) m.io.out(0xA0, 0x20);
                              },
                              "card"));
  m.io.out(irq.pic_mask_port, static_cast<std::uint8_t>(m.io.in(irq.pic_mask_port) & irq.irq_unmask_value));

  // One 64-byte line at physical 0x32000, in the channel's own units.
  const std::uint32_t physical = 0x32000;
  for (std::uint32_t i = 0; i < 64; ++i) m.memory.write8(physical + i, static_cast<std::uint8_t>(i ^ 0x5A));
  const unsigned shift = dma.dma_address_shift;
  const auto page = static_cast<std::uint8_t>(shift ? (physical >> 16) & 0xFE : physical >> 16);
  const auto address = static_cast<std::uint16_t>((physical & (shift ? 0x1FFFF : 0xFFFF)) >> shift);
  const auto count = static_cast<std::uint16_t>((64 >> shift) - 1);

  test_support::program_card_block(m, 0x2A8, dma, page, address, count);

  ASSERT_EQ(received.bytes.size(), 64u);
  for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(received.bytes[i], static_cast<std::uint8_t>(i ^ 0x5A)) << i;
  EXPECT_EQ(entered, 1);
}

INSTANTIATE_TEST_SUITE_P(CardRecords, EverySetting, testing::ValuesIn(kSettings),
                         [](const testing::TestParamInfo<Setting>& i) {
                           return "irq" + std::to_string(i.param.irq) + "_dma" + std::to_string(i.param.dma);
                         });
