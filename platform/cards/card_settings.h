#pragma once
// The interrupt and DMA records for each switch setting of the interface card, indexed by the
// full setting range (interrupts 0-15, channels 0-7). A setting the card cannot take has an
// all-zero record and is not accepted.
#include <array>
#include <cstdint>

#include "platform/cards/card_config.h"

namespace platform::cards {

constexpr std::array<IrqRecord, 16> kIrqRecords = [] {
  std::array<IrqRecord, 16> t{};
  //          mask  master  vector  second  bit   unmask
  t[3] = {0x21, 0x0000, 0x002C, 0, 0x08, 0xF7};   // vector 0x0B
  t[4] = {0x21, 0x0000, 0x0030, 0, 0x10, 0xEF};   // vector 0x0C
  t[5] = {0x21, 0x0000, 0x0034, 0, 0x20, 0xDF};   // vector 0x0D
  t[7] = {0x21, 0x0000, 0x003C, 0, 0x80, 0x7F};   // vector 0x0F
  t[10] = {0xA1, 0x0020, 0x01C8, 1, 0x04, 0xFB};  // vector 0x72
  t[11] = {0xA1, 0x0020, 0x01CC, 1, 0x08, 0xF7};  // vector 0x73
  t[12] = {0xA1, 0x0020, 0x01D0, 1, 0x10, 0xEF};  // vector 0x74
  t[15] = {0xA1, 0x0020, 0x01DC, 1, 0x80, 0x7F};  // vector 0x77
  return t;
}();

constexpr std::array<DmaRecord, 8> kDmaRecords = [] {
  std::array<DmaRecord, 8> t{};
  //        mask  mode  clear page  addr  count shift mode  set   select
  t[1] = {0x0A, 0x0B, 0x0C, 0x83, 0x02, 0x03, 0, 0x49, 0x05, 0x01};
  t[3] = {0x0A, 0x0B, 0x0C, 0x82, 0x06, 0x07, 0, 0x4B, 0x07, 0x03};
  t[5] = {0xD4, 0xD6, 0xD8, 0x8B, 0xC4, 0xC6, 1, 0x49, 0x05, 0x01};
  t[6] = {0xD4, 0xD6, 0xD8, 0x89, 0xC8, 0xCA, 1, 0x4A, 0x06, 0x02};
  t[7] = {0xD4, 0xD6, 0xD8, 0x8A, 0xCC, 0xCE, 1, 0x4B, 0x07, 0x03};
  return t;
}();

constexpr bool irq_setting_accepted(unsigned setting) { return setting < kIrqRecords.size() && kIrqRecords[setting].pic_mask_port != 0; }
constexpr bool dma_setting_accepted(unsigned setting) { return setting < kDmaRecords.size() && kDmaRecords[setting].dma_mask_port != 0; }

// The highest base address the card's switches can set; its low two bits are always zero.
constexpr std::uint16_t kMaxBaseAddress = 0x3FC;

}  // namespace platform::cards

namespace platform::cards {

// True when `config` is a record the card dialogue could have written: a printer number 0-3, a
// base address the switches can set with its four register ports after it, and an interrupt and
// a DMA channel the card takes, each with its own record. The ready status byte is not looked at.
constexpr bool dialogue_could_write(const CardConfig& config) {
  const std::uint16_t base = config.base_address();
  if (config.printer_number() > 3 || base > kMaxBaseAddress || (base & 3) != 0) return false;
  if (config.port_data() != base || config.port_control() != base + 1 || config.port_aux() != base + 2 ||
      config.port_command() != base + 3)
    return false;
  return irq_setting_accepted(config.irq_setting()) && config.irq() == kIrqRecords[config.irq_setting()] &&
         dma_setting_accepted(config.dma_setting()) && config.dma() == kDmaRecords[config.dma_setting()];
}

}  // namespace platform::cards

namespace platform::cards {

// The record the dialogue writes for these answers (settings it accepts).
constexpr CardConfig dialogue_record(std::uint8_t printer_number, std::uint16_t base, std::uint8_t irq,
                                     std::uint8_t dma) {
  CardConfig c;
  c.set_printer_number(printer_number);
  c.set_base_address(base);
  c.set_irq_setting(irq);
  c.set_irq(kIrqRecords[irq & 15]);
  c.set_dma_setting(dma);
  c.set_ready_status(CardConfig::kReadyStatus);
  c.set_dma(kDmaRecords[dma & 7]);
  return c;
}

}  // namespace platform::cards
