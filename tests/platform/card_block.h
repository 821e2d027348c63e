#pragma once
// One block for the interface card, programmed as its resident driver does it from a stored DMA
// record: mask the channel, arm the card, set the mode, then with interrupts disabled the byte
// pointer, address, count and page, and unmask the channel, which starts the block.
#include <cstdint>

#include "platform/cards/card_config.h"
#include "platform/machine.h"

namespace test_support {

inline void program_card_block(platform::Machine& m, std::uint16_t card_base, const platform::cards::DmaRecord& dma,
                               std::uint8_t page, std::uint16_t address, std::uint16_t count_minus_one) {
  m.io.out(dma.dma_mask_port, dma.dma_mask_set);
  m.io.out(static_cast<std::uint16_t>(card_base + platform::cards::kCardCommand), platform::cards::kCommandArmDma);
  m.io.out(dma.dma_mode_port, dma.dma_mode_value);
  m.cli();
  m.io.out(dma.dma_clear_port, 0);
  m.io.out(dma.dma_address_port, static_cast<std::uint8_t>(address));
  m.io.out(dma.dma_address_port, static_cast<std::uint8_t>(address >> 8));
  m.io.out(dma.dma_count_port, static_cast<std::uint8_t>(count_minus_one));
  m.io.out(dma.dma_count_port, static_cast<std::uint8_t>(count_minus_one >> 8));
  m.io.out(dma.dma_page_port, page);
  m.sti();
  m.io.out(dma.dma_mask_port, dma.dma_channel_select);
}

}  // namespace test_support
