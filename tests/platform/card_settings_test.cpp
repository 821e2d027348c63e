// The interrupt and DMA records of each card setting follow from the PC's controller layout; the
// record round-trips through its bytes at the documented offsets.
#include <gtest/gtest.h>

#include "platform/cards/card_settings.h"

using namespace platform::cards;

TEST(CardSettings, InterruptRecordsFollowTheControllerOfTheirLine) {
  for (unsigned line = 0; line < kIrqRecords.size(); ++line) {
    SCOPED_TRACE(line);
    const IrqRecord& r = kIrqRecords[line];
    // A refused line must hold an empty record, so a stray lookup yields zeros and not another
    // line's ports.
    if (!irq_setting_accepted(line)) {
      EXPECT_EQ(r, IrqRecord{});
      continue;
    }
    const bool second = line >= 8;
    EXPECT_EQ(r.pic_mask_port, second ? 0xA1 : 0x21);
    EXPECT_EQ(r.pic_master_port, second ? 0x20 : 0);
    EXPECT_EQ(r.on_second_pic, second ? 1 : 0);
    EXPECT_EQ(r.vector_address, (second ? 0x70 + line - 8 : 0x08 + line) * 4);
    EXPECT_EQ(r.irq_mask_bit, 1u << (line % 8));
    // The complement is computed as a wider integer, so it is cut back to a byte before comparing:
    // 0x04 gives 0xFB.
    EXPECT_EQ(r.irq_unmask_value, static_cast<std::uint8_t>(~r.irq_mask_bit));
  }
  unsigned accepted = 0;
  // The loop above believes whatever irq_setting_accepted says; this count makes sure that the
  // eight usable lines are not skipped there.
  for (unsigned line : {3, 4, 5, 7, 10, 11, 12, 15}) accepted += irq_setting_accepted(line);
  EXPECT_EQ(accepted, 8u);
  EXPECT_FALSE(irq_setting_accepted(16));
}

TEST(CardSettings, DmaRecordsAddressTheirChannelsRegisters) {
  struct Channel {
    unsigned channel;
    std::uint16_t page, address, count;
  };
  // The PC's page, address and count registers of each channel the card can use.
  for (const Channel c : {Channel{1, 0x83, 0x02, 0x03}, Channel{3, 0x82, 0x06, 0x07}, Channel{5, 0x8B, 0xC4, 0xC6},
                          Channel{6, 0x89, 0xC8, 0xCA}, Channel{7, 0x8A, 0xCC, 0xCE}}) {
    SCOPED_TRACE(c.channel);
    ASSERT_TRUE(dma_setting_accepted(c.channel));
    const DmaRecord& r = kDmaRecords[c.channel];
    const bool word_channel = c.channel >= 4;
    // Each controller numbers its channels 0 to 3, so channel 5 is number 1 on the second: mode
    // 0x49, mask 0x05, select 0x01.
    const std::uint8_t bits = c.channel & 3;
    EXPECT_EQ(r.dma_mask_port, word_channel ? 0xD4 : 0x0A);
    EXPECT_EQ(r.dma_mode_port, word_channel ? 0xD6 : 0x0B);
    EXPECT_EQ(r.dma_clear_port, word_channel ? 0xD8 : 0x0C);
    EXPECT_EQ(r.dma_page_port, c.page);
    EXPECT_EQ(r.dma_address_port, c.address);
    EXPECT_EQ(r.dma_count_port, c.count);
    EXPECT_EQ(r.dma_address_shift, word_channel ? 1 : 0);
    EXPECT_EQ(r.dma_mode_value, 0x48 + bits);
    EXPECT_EQ(r.dma_mask_set, 0x04 + bits);
    EXPECT_EQ(r.dma_channel_select, bits);
  }
  // Channel 4 carries the cascade between the controllers, and 8 lies past the last channel.
  for (unsigned refused : {0, 2, 4, 8}) EXPECT_FALSE(dma_setting_accepted(refused)) << refused;
}

TEST(CardConfig, FieldsLandAtTheirOffsetsLittleEndian) {
  CardConfig config;
  config.set_printer_number(2);
  // Setting the base also fills in the four port fields, 0x2A8 to 0x2AB, as the expected bytes
  // show.
  config.set_base_address(0x2A8);
  config.set_irq_setting(10);
  config.set_irq(kIrqRecords[10]);
  config.set_dma_setting(5);
  config.set_ready_status(CardConfig::kReadyStatus);
  config.set_dma(kDmaRecords[5]);
  const std::array<std::uint8_t, CardConfig::kSize> expected = {
      0x02, 0xA8, 0x02, 0xA8, 0x02, 0xA9, 0x02, 0xAA, 0x02, 0xAB, 0x02,  // printer, base, four ports
      0x0A, 0xA1, 0x00, 0x20, 0x00, 0xC8, 0x01, 0x01, 0x00, 0x04, 0xFB,  // interrupt 10 and its record
      0x05, 0x90,                                                        // DMA 5, ready status
      0xD4, 0x00, 0xD6, 0x00, 0xD8, 0x00, 0x8B, 0x00, 0xC4, 0x00, 0xC6, 0x00, 0x01, 0x00, 0x49, 0x05, 0x01, 0x00};
  EXPECT_EQ(config.bytes(), expected);
  // Reading starts from the literal bytes, not from config, so a setter and getter that share a
  // wrong offset cannot hide it.
  const CardConfig back(expected);
  EXPECT_EQ(back.irq(), kIrqRecords[10]);
  EXPECT_EQ(back.dma(), kDmaRecords[5]);
  // The command port is base + 3.
  EXPECT_EQ(back.port_command(), 0x2AB);
}
