/*
 * Drives an emulated interface card through its I/O ports and checks what reaches the sink and
 * when the card interrupts. CardPc wires the sink, the machine and an interrupt handler together.
 * Its start_block masks the DMA channel, arms the card and then programs the channel, whose final
 * unmask lets the block run. Port accesses also serve as the clock, so tests read a port to let
 * time pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"

using namespace platform;
using namespace platform::cards;

namespace {

// Counts the sink's write calls as well as keeping the bytes.
struct CallCountingSink final : ByteSink {
  void write(const std::uint8_t* data, std::size_t count) override {
    ++calls;
    bytes.insert(bytes.end(), data, data + count);
  }
  std::vector<std::uint8_t> bytes;
  int calls = 0;
};

// Data is written to this port, control to base + 1 and the arm command to base + 3, as the
// expected trace below shows.
constexpr std::uint16_t kBase = 0x2A8;

// A machine with the card on `irq` and `dma`, and a handler on the card's vector that ends each
// interrupt as the resident driver does.
struct CardPc {
  CardPc(std::uint8_t irq = 10, std::uint8_t dma = 5)
      : m(BoardDescription{.interface_cards = {{.base = kBase, .irq = irq, .dma_channel = dma, .sink = &sink}}}),
        card(*m.interface_card()) {
    // The handler captures this, so a CardPc must stay at its address while the machine can raise
    // interrupts.
    m.interrupts.set_vector(m.pics.vector_of(irq), m.interrupts.install_native(
                                                       [this, irq](Regs&) {
                                                         ++interrupts;
                                                         m.io.out(0x20, 0x20);
                                                         if (irq >= 8) m.io.out(0xA0, 0x20);
                                                       },
                                                       "card handler"));
    const std::uint16_t mask_port = irq < 8 ? 0x21 : 0xA1;
    m.io.out(mask_port, static_cast<std::uint8_t>(m.io.in(mask_port) & ~(1u << (irq % 8))));
  }

  // Arms the card and runs `units` units from page:address on its channel, as a resident driver
  // programs a block.
  void start_block(std::uint8_t page, std::uint16_t address, std::uint16_t units) {
    const unsigned channel = card.slot().dma_channel;
    const hw::DmaChannelPorts p = hw::dma_channel_ports(channel);
    m.io.out(p.mask, hw::DmaChannelBit::make(channel & 3, true).value);
    m.io.out(kBase + kCardCommand, kCommandArmDma);
    // The DMA count register holds one less than the number of transfers, hence units - 1. Channel
    // & 3 is the number within its controller, so channel 5 becomes 1.
    auto writes = hw::dma_program_block(channel, hw::DmaMode::make(channel & 3, hw::DmaTransfer::from_memory,
                                                                   hw::DmaService::single),
                                        page, address, static_cast<std::uint16_t>(units - 1));
    writes.erase(writes.begin());  // masked already
    hw::write_all(m.io, writes);
  }
  void one_access() { (void)m.io.in(kBase + kCardControl); }

  // Declared before the machine, whose card is given its address, so it is built first and
  // destroyed last.
  CallCountingSink sink;
  Machine m;
  InterfaceCard& card;
  int interrupts = 0;
};

struct SlotCase {
  std::uint8_t irq, dma, page;
  std::uint16_t address;
  std::uint32_t physical;
};

// The casts to int print numbers; a uint8_t would go out as a character.
void PrintTo(const SlotCase& c, std::ostream* out) { *out << "irq " << int(c.irq) << ", dma " << int(c.dma); }
// Channels 5 and 7 count in words, so their address is doubled: page 2, address 0x1000 gives
// 0x20000 + 0x2000 = 0x22000. Channel 1 counts bytes: page 3, address 0x2000 gives 0x32000.
const SlotCase kSlots[] = {{5, 1, 0x03, 0x2000, 0x32000}, {10, 5, 0x02, 0x1000, 0x22000}, {15, 7, 0x04, 0x0100, 0x40200}};

class EverySlot : public testing::TestWithParam<SlotCase> {};

}  // namespace

TEST_P(EverySlot, ABlockReachesTheSinkInOneCallAndItsEndEntersTheCardVector) {
  const SlotCase c = GetParam();
  CardPc pc(c.irq, c.dma);
  std::vector<std::uint8_t> line(400);
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<std::uint8_t>(i * 3 + 1);
  std::copy(line.begin(), line.end(), pc.m.memory.at(c.physical));
  // The 400 bytes are 200 units on a word channel and 400 on a byte channel.
  const auto units = static_cast<std::uint16_t>(c.dma >= 4 ? line.size() / 2 : line.size());

  pc.start_block(c.page, c.address, units);
  EXPECT_EQ(pc.sink.bytes, line);
  EXPECT_EQ(pc.sink.calls, 1) << "a block costs one call";
  EXPECT_EQ(pc.card.blocks_received, 1u);
  EXPECT_EQ(pc.interrupts, 1) << "entered at the tick after the unmask";
  EXPECT_FALSE(pc.card.armed());

  pc.one_access();
  EXPECT_EQ(pc.interrupts, 1);
}

INSTANTIATE_TEST_SUITE_P(Card, EverySlot, testing::ValuesIn(kSlots), [](const testing::TestParamInfo<SlotCase>& i) {
  return "irq" + std::to_string(i.param.irq) + "_dma" + std::to_string(i.param.dma);
});

TEST(InterfaceCard, StatusAndAuxiliaryBitFollowTheirScripts) {
  CardPc pc;
  EXPECT_EQ(pc.m.io.in(kBase + kCardControl), 0xDF);
  pc.card.not_ready_for(3);
  // The second script queues behind the first: three reads give 0x5F, one gives 0x7F, and then the
  // idle 0xDF returns.
  pc.card.script_status(0x7F, 1);  // then one read out of paper
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < 6; ++i) seen.push_back(pc.m.io.in(kBase + kCardControl));
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x5F, 0x5F, 0x5F, 0x7F, 0xDF, 0xDF}));
  EXPECT_TRUE(CardStatus{0x5F}.busy());
  EXPECT_FALSE(CardStatus{0x7F}.ready());

  pc.card.hold_aux(2);
  seen.clear();
  for (int i = 0; i < 3; ++i) seen.push_back(pc.m.io.in(kBase + kCardAux));
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x00, 0x00, 0x04}));
  // With aux_done false the bit stays clear without any hold being scripted.
  pc.card.aux_done = false;
  EXPECT_FALSE(CardAux{pc.m.io.in(kBase + kCardAux)}.done());
}

TEST(InterfaceCard, DataBytesAndBlocksArriveInTheOrderTheCardTookThem) {
  CardPc pc;
  std::vector<PortWrite> trace;
  pc.card.trace = &trace;
  pc.m.memory.write(FarPtr{0, 0x2000}, "WXYZ", 4);  // physical 0x20000: page 2, word 0
  pc.m.io.out(kBase + kCardControl, 0x1C);
  pc.m.io.out(kBase + kCardData, 'A');
  pc.m.io.out(kBase + kCardData, 'B');
  pc.start_block(0x02, 0x0000, 2);
  pc.m.io.out(kBase + kCardData, 'C');
  pc.m.flush_printers();
  EXPECT_EQ(std::string(pc.sink.bytes.begin(), pc.sink.bytes.end()), "ABWXYZC");
  // The arm command stands between 'B' and 'C', where the block ran; the DMA controller's own port
  // writes are not in the card's trace.
  EXPECT_EQ(trace, (std::vector<PortWrite>{{kBase + 1, 0x1C}, {kBase, 'A'}, {kBase, 'B'}, {kBase + 3, 0x10}, {kBase, 'C'}}));
  // Only 'A', 'B' and 'C' count as bytes; the control write does not, and the block's two words
  // are counted separately.
  EXPECT_EQ(pc.card.bytes_received, 3u);
  EXPECT_EQ(pc.card.block_bytes_received, 4u);
}

TEST(InterfaceCard, TheInterruptWaitsItsDelayInTicks) {
  CardPc pc;
  pc.card.interrupt_delay = 50;
  pc.start_block(0x02, 0x0000, 8);
  EXPECT_EQ(pc.sink.bytes.size(), 16u);
  // The 16 bytes have already arrived; 49 reads leave the handler unentered and the 50th enters
  // it.
  for (int i = 1; i < 50; ++i) pc.one_access();
  EXPECT_EQ(pc.interrupts, 0);
  pc.one_access();
  EXPECT_EQ(pc.interrupts, 1);
}

TEST(InterfaceCard, ABlockThatNeverEndsLeavesNoInterrupt) {
  struct Case {
    BlockEnd end;
    std::size_t bytes;
    bool channel_masked_after;
  };
  // With no_interrupt all 32 words move and the channel masks itself at the end of its count. With
  // never_starts nothing moves, so the channel stays unmasked.
  for (const Case c : {Case{BlockEnd::no_interrupt, 64, true}, Case{BlockEnd::never_starts, 0, false}}) {
    SCOPED_TRACE(static_cast<int>(c.end));
    CardPc pc;
    pc.card.block_end = c.end;
    pc.start_block(0x02, 0x0000, 32);
    for (int i = 0; i < 100; ++i) pc.one_access();
    EXPECT_EQ(pc.sink.bytes.size(), c.bytes);
    EXPECT_EQ(pc.interrupts, 0);
    EXPECT_EQ(pc.card.interrupts_raised, 0u);
    EXPECT_EQ(pc.m.dma.channel(5).masked, c.channel_masked_after);
  }
}
