#pragma once
// CardConfig: the 42-byte record that describes the interface card (its printer number, I/O base,
// interrupt and DMA channel, and every controller port and value derived from them), as the
// configuration file C:\ORVANE\ORVTMP.DAT holds it. It is a wire record: read and written through
// offset accessors over its bytes, words little-endian.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/little_endian.h"

namespace platform::cards {

using platform::load16;
using platform::store16;

// The interrupt controller values for one interrupt line.
struct IrqRecord {
  static constexpr std::size_t kSize = 10;
  struct Offset {
    static constexpr std::size_t pic_mask_port = 0, pic_master_port = 2, vector_address = 4, on_second_pic = 6,
                                 irq_mask_bit = 8, irq_unmask_value = 9;
  };
  static_assert(Offset::irq_unmask_value + 1 == kSize);

  std::uint16_t pic_mask_port = 0;    // mask register of the controller serving the line
  std::uint16_t pic_master_port = 0;  // 0x20 for lines on the second controller, else 0
  std::uint16_t vector_address = 0;   // vector number x 4
  std::uint16_t on_second_pic = 0;    // 1 for lines on the second controller
  std::uint8_t irq_mask_bit = 0;      // 1 << (line mod 8)
  std::uint8_t irq_unmask_value = 0;  // its complement

  static constexpr IrqRecord read(const std::uint8_t* p) {
    return {load16(p + Offset::pic_mask_port), load16(p + Offset::pic_master_port),
            load16(p + Offset::vector_address), load16(p + Offset::on_second_pic),
            p[Offset::irq_mask_bit], p[Offset::irq_unmask_value]};
  }
  constexpr void write(std::uint8_t* p) const {
    store16(p + Offset::pic_mask_port, pic_mask_port);
    store16(p + Offset::pic_master_port, pic_master_port);
    store16(p + Offset::vector_address, vector_address);
    store16(p + Offset::on_second_pic, on_second_pic);
    p[Offset::irq_mask_bit] = irq_mask_bit;
    p[Offset::irq_unmask_value] = irq_unmask_value;
  }
  friend constexpr bool operator==(const IrqRecord&, const IrqRecord&) = default;
};

// The registers of the DMA controller serving one channel, and the values that program it.
struct DmaRecord {
  static constexpr std::size_t kSize = 18;
  struct Offset {
    static constexpr std::size_t dma_mask_port = 0, dma_mode_port = 2, dma_clear_port = 4, dma_page_port = 6,
                                 dma_address_port = 8, dma_count_port = 10, dma_address_shift = 12,
                                 dma_mode_value = 14, dma_mask_set = 15, dma_channel_select = 16, reserved = 17;
  };
  static_assert(Offset::reserved + 1 == kSize);

  std::uint16_t dma_mask_port = 0;      // single-channel mask register
  std::uint16_t dma_mode_port = 0;      // mode register
  std::uint16_t dma_clear_port = 0;     // clear byte pointer (flip-flop)
  std::uint16_t dma_page_port = 0;      // the channel's page register
  std::uint16_t dma_address_port = 0;   // the channel's base address register
  std::uint16_t dma_count_port = 0;     // the channel's base count register
  std::uint16_t dma_address_shift = 0;  // 0 for the 8-bit channels, 1 for the 16-bit ones
  std::uint8_t dma_mode_value = 0;      // 0x48 (single, increment, memory to device) + channel within its controller
  std::uint8_t dma_mask_set = 0;        // masks the channel: 0x04 + channel bits
  std::uint8_t dma_channel_select = 0;  // the channel bits; as a mask value it unmasks the channel

  static constexpr DmaRecord read(const std::uint8_t* p) {
    return {load16(p + Offset::dma_mask_port),    load16(p + Offset::dma_mode_port),
            load16(p + Offset::dma_clear_port),   load16(p + Offset::dma_page_port),
            load16(p + Offset::dma_address_port), load16(p + Offset::dma_count_port),
            load16(p + Offset::dma_address_shift), p[Offset::dma_mode_value],
            p[Offset::dma_mask_set],                      p[Offset::dma_channel_select]};
  }
  constexpr void write(std::uint8_t* p) const {
    store16(p + Offset::dma_mask_port, dma_mask_port);
    store16(p + Offset::dma_mode_port, dma_mode_port);
    store16(p + Offset::dma_clear_port, dma_clear_port);
    store16(p + Offset::dma_page_port, dma_page_port);
    store16(p + Offset::dma_address_port, dma_address_port);
    store16(p + Offset::dma_count_port, dma_count_port);
    store16(p + Offset::dma_address_shift, dma_address_shift);
    p[Offset::dma_mode_value] = dma_mode_value;
    p[Offset::dma_mask_set] = dma_mask_set;
    p[Offset::dma_channel_select] = dma_channel_select;
    p[Offset::reserved] = 0;
  }
  friend constexpr bool operator==(const DmaRecord&, const DmaRecord&) = default;
};

class CardConfig {
 public:
  static constexpr std::size_t kSize = 42;
  static constexpr std::uint8_t kReadyStatus = 0x90;  // always written; readers ignore it
  struct Offset {
    static constexpr std::size_t printer_number = 0, base_address = 1, port_data = 3, port_control = 5,
                                 port_aux = 7, port_command = 9, irq_setting = 11, irq_record = 12,
                                 dma_setting = 22, ready_status = 23, dma_record = 24;
  };
  static_assert(Offset::irq_record + IrqRecord::kSize == Offset::dma_setting);
  static_assert(Offset::dma_record + DmaRecord::kSize == kSize);

  // All zero, as a file shorter than the record leaves the bytes it lacks.
  constexpr CardConfig() = default;
  explicit constexpr CardConfig(const std::array<std::uint8_t, kSize>& bytes) : bytes_(bytes) {}

  constexpr std::uint8_t printer_number() const { return bytes_[Offset::printer_number]; }
  constexpr void set_printer_number(std::uint8_t v) { bytes_[Offset::printer_number] = v; }
  constexpr std::uint16_t base_address() const { return word(Offset::base_address); }
  // Sets the base and the four register ports after it.
  constexpr void set_base_address(std::uint16_t base) {
    set_word(Offset::base_address, base);
    set_word(Offset::port_data, base);
    set_word(Offset::port_control, static_cast<std::uint16_t>(base + 1));
    set_word(Offset::port_aux, static_cast<std::uint16_t>(base + 2));
    set_word(Offset::port_command, static_cast<std::uint16_t>(base + 3));
  }
  constexpr std::uint16_t port_data() const { return word(Offset::port_data); }
  constexpr std::uint16_t port_control() const { return word(Offset::port_control); }
  constexpr std::uint16_t port_aux() const { return word(Offset::port_aux); }
  constexpr std::uint16_t port_command() const { return word(Offset::port_command); }
  constexpr std::uint8_t irq_setting() const { return bytes_[Offset::irq_setting]; }
  constexpr void set_irq_setting(std::uint8_t v) { bytes_[Offset::irq_setting] = v; }
  constexpr IrqRecord irq() const { return IrqRecord::read(bytes_.data() + Offset::irq_record); }
  constexpr void set_irq(const IrqRecord& r) { r.write(bytes_.data() + Offset::irq_record); }
  constexpr std::uint8_t dma_setting() const { return bytes_[Offset::dma_setting]; }
  constexpr void set_dma_setting(std::uint8_t v) { bytes_[Offset::dma_setting] = v; }
  constexpr std::uint8_t ready_status() const { return bytes_[Offset::ready_status]; }
  constexpr void set_ready_status(std::uint8_t v) { bytes_[Offset::ready_status] = v; }
  constexpr DmaRecord dma() const { return DmaRecord::read(bytes_.data() + Offset::dma_record); }
  constexpr void set_dma(const DmaRecord& r) { r.write(bytes_.data() + Offset::dma_record); }

  constexpr const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }
  constexpr std::array<std::uint8_t, kSize>& bytes() { return bytes_; }

 private:
  constexpr std::uint16_t word(std::size_t at) const { return load16(bytes_.data() + at); }
  constexpr void set_word(std::size_t at, std::uint16_t v) { store16(bytes_.data() + at, v); }

  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace platform::cards
