/*
 * Programs the DMA controllers through their I/O ports and checks what a recording device receives
 * or memory ends up holding. A transfer needs an attached device, a programmed and unmasked
 * channel, and a request; the block then moves in a single call followed by terminal count.
 * Channels 1 to 3 count bytes inside a 64 KiB page, while 5 to 7 count words inside a 128 KiB
 * block. The tests also cover wrapping, masking, reloading and the low/high byte order of the
 * registers.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "platform/machine.h"

using namespace platform;
using namespace platform::hw;

namespace {

// A device that keeps every block it is handed, and counts the calls.
struct Recorder final : DmaDevice {
  void receive_block(const std::uint8_t* data, std::size_t bytes) override {
    blocks.emplace_back(data, data + bytes);
  }
  std::size_t supply_block(std::uint8_t* data, std::size_t bytes) override {
    // The supply is not used up, so a later block gets the same bytes from the start.
    const std::size_t n = std::min(bytes, supply.size());
    std::copy_n(supply.begin(), n, data);
    return n;
  }
  void terminal_count() override { ++terminal_counts; }
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<std::uint8_t> supply;
  int terminal_counts = 0;
};

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  // Steps of 7 modulo 256 make neighbouring bytes differ, so a shifted or swapped block fails the
  // comparison.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
  return v;
}

constexpr DmaMode read_mode(unsigned channel) {
  // The mode register holds a two-bit channel number local to its controller, so 5 becomes 1.
  return DmaMode::make(channel & 3, DmaTransfer::from_memory, DmaService::single);
}

struct ChannelCase {
  unsigned channel;
  std::uint8_t page;
  std::uint16_t address;
  // For word channels this is (page & 0xFE) * 0x10000 + address * 2: page 0x05 and address 0x1234
  // give 0x40000 + 0x2468 = 0x42468.
  std::uint32_t physical;  // where the block starts
  std::uint16_t units;
  std::size_t bytes;
};

void PrintTo(const ChannelCase& c, std::ostream* out) { *out << "channel " << c.channel; }
// The configured channels, a byte and a word channel at pages that show the addressing.
const ChannelCase kChannels[] = {
    {1, 0x03, 0x4321, 0x34321, 100, 100},
    {3, 0x0E, 0xFF00, 0xEFF00, 256, 256},
    {5, 0x02, 0x8000, 0x30000, 200, 400},  // word 0x8000 of the block at 128 KiB
    {6, 0x05, 0x1234, 0x42468, 16, 32},    // page bit 0 is not an address bit
    {7, 0x0E, 0x0010, 0xE0020, 1, 2},
};

class EveryChannel : public testing::TestWithParam<ChannelCase> {};

}  // namespace

TEST_P(EveryChannel, ProgrammedThroughItsPortsMovesItsBlockInOneCall) {
  const ChannelCase c = GetParam();
  Machine m;
  Recorder device;
  m.dma.attach(c.channel, &device);
  const auto data = pattern(c.bytes, static_cast<std::uint8_t>(c.channel));
  std::copy(data.begin(), data.end(), m.memory.at(c.physical));

  // The count register holds one less than the number of units, so 100 units are programmed as 99.
  write_all(m.io, dma_program_block(c.channel, read_mode(c.channel), c.page, c.address,
                                    static_cast<std::uint16_t>(c.units - 1)));
  EXPECT_TRUE(device.blocks.empty()) << "nothing moves before the device asks";
  m.dma.set_request(c.channel, true);

  ASSERT_EQ(device.blocks.size(), 1u);
  EXPECT_EQ(device.blocks[0], data);
  EXPECT_EQ(device.terminal_counts, 1);
  EXPECT_TRUE(m.dma.channel(c.channel).masked) << "masked at terminal count";
  // The count runs through 0 to 0xFFFF, which is what marks the end of the block.
  EXPECT_EQ(m.dma.channel(c.channel).current_count, 0xFFFF);
  // The address counts units, not bytes, and wraps at 16 bits: 0xFF00 + 256 reads back as 0.
  EXPECT_EQ(m.dma.channel(c.channel).current_address, static_cast<std::uint16_t>(c.address + c.units));

  const DmaChannelPorts p = dma_channel_ports(c.channel);
  const std::uint16_t status_port = c.channel < 4 ? 0x08 : 0xD0;
  // The low four bits are the terminal-count flags, one per channel of that controller.
  EXPECT_EQ(m.io.in(status_port) & 0x0F, 1 << (c.channel & 3)) << "terminal count in the status";
  EXPECT_EQ(m.io.in(status_port) & 0x0F, 0) << "and cleared by reading it";
  // Resets the byte pointer so that the two reads of the count start with its low byte.
  m.io.out(p.clear, 0);
  EXPECT_EQ(m.io.in(p.count), 0xFF);
  EXPECT_EQ(m.io.in(p.count), 0xFF);
  EXPECT_EQ(m.io.in(p.page), c.page);
}

INSTANTIATE_TEST_SUITE_P(Dma, EveryChannel, testing::ValuesIn(kChannels),
                         [](const testing::TestParamInfo<ChannelCase>& i) {
                           return "channel" + std::to_string(i.param.channel);
                         });

TEST(Dma, TheChannelPortsAreTheOnesProgramsUse) {
  const DmaChannelPorts five = dma_channel_ports(5);
  EXPECT_EQ((std::vector<std::uint16_t>{five.mask, five.mode, five.clear, five.page, five.address, five.count}),
            (std::vector<std::uint16_t>{0xD4, 0xD6, 0xD8, 0x8B, 0xC4, 0xC6}));
  const DmaChannelPorts three = dma_channel_ports(3);
  EXPECT_EQ((std::vector<std::uint16_t>{three.mask, three.mode, three.clear, three.page, three.address, three.count}),
            (std::vector<std::uint16_t>{0x0A, 0x0B, 0x0C, 0x82, 0x06, 0x07}));
  EXPECT_EQ(dma_channel_ports(6).page, 0x89);
  EXPECT_EQ(dma_channel_ports(7).page, 0x8A);
  EXPECT_EQ(dma_channel_ports(1).page, 0x83);
  // The channel is masked first and unmasked last, so it cannot start on a half-written address or
  // count. The clear comes before the address because 16-bit values go low byte first through an
  // 8-bit port.
  EXPECT_EQ(dma_program_block(5, DmaMode{0x49}, 0x04, 0x1234, 0x00C7),
            (std::vector<PortWrite>{{0xD4, 0x05}, {0xD6, 0x49}, {0xD8, 0x00}, {0xC4, 0x34}, {0xC4, 0x12},
                                    {0xC6, 0xC7}, {0xC6, 0x00}, {0x8B, 0x04}, {0xD4, 0x01}}));
}

TEST(Dma, AWordBlockWrapsInsideIts128KiBBlockAndStillMovesInOneCall) {
  Machine m;
  Recorder device;
  m.dma.attach(5, &device);
  // Words 0xFFFF and 0 of the block at 0x20000 (page 2): the second word is at the block's start,
  // not at the next block.
  m.memory.write16(0x20000 + 0x1FFFE, 0xBBAA);
  m.memory.write16(0x20000, 0xDDCC);
  // This value would show up in the block if the address ran on past 0x3FFFF instead of wrapping.
  m.memory.write16(0x40000, 0xEEEE);
  write_all(m.io, dma_program_block(5, read_mode(5), 0x02, 0xFFFF, 1));
  m.dma.set_request(5, true);
  ASSERT_EQ(device.blocks.size(), 1u);
  EXPECT_EQ(device.blocks[0], (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST(Dma, CountFFFFMovesAWhole128KiBBlockOfWords) {
  Machine m;
  Recorder device;
  m.dma.attach(6, &device);
  // Each word holds its own index, so the last one must read 0xFFFF and a dropped or repeated word
  // moves it.
  for (std::uint32_t i = 0; i < 0x20000; i += 2) m.memory.write16(0x20000 + i, static_cast<std::uint16_t>(i / 2));
  write_all(m.io, dma_program_block(6, read_mode(6), 0x02, 0x0000, 0xFFFF));
  m.dma.set_request(6, true);
  ASSERT_EQ(device.blocks.size(), 1u);
  ASSERT_EQ(device.blocks[0].size(), 0x20000u);
  EXPECT_EQ(device.blocks[0][0x1FFFE] | (device.blocks[0][0x1FFFF] << 8), 0xFFFF);
  EXPECT_EQ(m.dma.channel(6).current_address, 0x0000) << "65,536 words bring the address round";
}

TEST(Dma, ARequestIsHeldWhileTheChannelIsMaskedAndMovesOnUnmask) {
  Machine m;
  Recorder device;
  m.dma.attach(1, &device);
  auto writes = dma_program_block(1, read_mode(1), 0x01, 0x0000, 9);
  // The last write is the unmask, as the order of dma_program_block shows.
  writes.pop_back();  // leave it masked
  write_all(m.io, writes);
  m.dma.set_request(1, true);
  EXPECT_TRUE(device.blocks.empty());
  // The high four bits of the status are the pending requests; 0x20 is channel 1.
  EXPECT_EQ(m.io.in(0x08) & 0x20, 0x20) << "the request shows in the status";
  m.io.out(0x0A, DmaChannelBit::make(1, false).value);
  EXPECT_EQ(device.blocks.size(), 1u);
}

TEST(Dma, TheBytePointerFlipFlopOrdersLowAndHighBytes) {
  Machine m;
  m.io.out(0xD8, 0);
  m.io.out(0xC8, 0x34);
  m.io.out(0xC8, 0x12);  // channel 6 address 0x1234
  // The pointer toggles with each write, so 0x78 replaces the low byte of 0x1234.
  m.io.out(0xC8, 0x78);  // no clear in between: this is a low byte again
  EXPECT_EQ(m.dma.channel(6).base_address, 0x1278);
  // Without this clear 0xCD would land in the high byte and 0xAB in the low one, giving 0xCDAB.
  m.io.out(0xD8, 0);
  m.io.out(0xC8, 0xCD);  // a stray high byte would be lost without the clear
  m.io.out(0xC8, 0xAB);
  EXPECT_EQ(m.dma.channel(6).base_address, 0xABCD);
  m.io.out(0xD8, 0);
  // Reads toggle the same pointer, low byte first.
  EXPECT_EQ(m.io.in(0xC8), 0xCD);
  EXPECT_EQ(m.io.in(0xC8), 0xAB);
}

TEST(Dma, AutoInitialiseReloadsTheChannelAndKeepsItUnmasked) {
  Machine m;
  Recorder device;
  m.dma.attach(3, &device);
  write_all(m.io, dma_program_block(3, DmaMode::make(3, DmaTransfer::from_memory, DmaService::single, true), 0x01,
                                    0x0100, 15));
  m.dma.set_request(3, true);
  // The request is dropped and raised again to ask for a second block; no register is rewritten in
  // between, so it runs from the reloaded values.
  m.dma.set_request(3, false);
  EXPECT_FALSE(m.dma.channel(3).masked);
  EXPECT_EQ(m.dma.channel(3).current_address, 0x0100);
  EXPECT_EQ(m.dma.channel(3).current_count, 15);
  m.dma.set_request(3, true);
  EXPECT_EQ(device.blocks.size(), 2u);
}

TEST(Dma, MaskingChannelFourStopsTheByteChannelsBehindIt) {
  Machine m;
  Recorder device;
  m.dma.attach(1, &device);
  // Channel 4 is number 0 on the second controller. Channels 0 to 3 reach the bus through it, so
  // masking it holds back a channel that is itself unmasked.
  m.io.out(0xD4, DmaChannelBit::make(0, true).value);  // channel 4, the cascade
  write_all(m.io, dma_program_block(1, read_mode(1), 0x01, 0, 0));
  m.dma.set_request(1, true);
  EXPECT_TRUE(device.blocks.empty());
  // The request raised earlier is still held, so unmasking the cascade is enough to move the
  // block.
  m.io.out(0xD4, DmaChannelBit::make(0, false).value);
  EXPECT_EQ(device.blocks.size(), 1u);
}

TEST(Dma, ABlockPastTheTopOfMemoryReadsHighAndAWriteBlockFillsMemory) {
  Machine m;
  Recorder device;
  m.dma.attach(1, &device);
  m.memory.write8(0xFFFFF, 0x42);
  // A count of 2 means three bytes: 0xFFFFF, then 0xF0000 and 0xF0001.
  write_all(m.io, dma_program_block(1, read_mode(1), 0x0F, 0xFFFF, 2));  // wraps to 0xF0000 in its 64 KiB
  m.memory.write8(0xF0000, 0x43);
  m.memory.write8(0xF0001, 0x44);
  m.dma.set_request(1, true);
  ASSERT_EQ(device.blocks.size(), 1u);
  EXPECT_EQ(device.blocks[0], (std::vector<std::uint8_t>{0x42, 0x43, 0x44}));

  device.supply = {1, 2, 3, 4};
  // Page 0x10 puts the block at 0x100000, just past the first megabyte.
  write_all(m.io, dma_program_block(5, DmaMode::make(1, DmaTransfer::to_memory, DmaService::single), 0x10, 0, 1));
  m.dma.attach(5, &device);
  m.dma.set_request(5, true);  // page 0x10: the 1 MiB above memory; nothing lands, nothing breaks
  write_all(m.io, dma_program_block(5, DmaMode::make(1, DmaTransfer::to_memory, DmaService::single), 0x02, 0x10, 1));
  m.dma.set_request(5, true);
  // Word address 0x10 in page 2 is byte 0x20020. The supply 1, 2, 3, 4 is stored low byte first,
  // so the words read 0x0201 and 0x0403.
  EXPECT_EQ(m.memory.read16(0x20020), 0x0201);
  EXPECT_EQ(m.memory.read16(0x20022), 0x0403);
}
