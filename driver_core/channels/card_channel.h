#pragma once
// The interface card's channel, served by the resident card driver as one more printer of the
// printer BIOS (interrupt 0x17, DX = printer_number):
//
//   card_put_byte   function 0: one command byte. AH = 0x01 means the byte was not taken: the bell
//                   rings and the byte is offered again until it is taken or the user presses Esc.
//   card_put_line   function 3: a whole raster line as one DMA block (AL = page, BX = word
//                   address, CX = words). AH = 0x30 asks for the block again; AH = 0x01 (the card
//                   never got ready, so the block was not started) is treated as a refused byte:
//                   bell and try again. Esc is looked at before and after every block.
//
// Any other answer counts as taken; whether a resident driver is there at all is not tested.
#include <cstdint>

#include "driver_core/channels/after_timeout.h"
#include "driver_core/module_image.h"
#include "platform/far_ptr.h"

namespace driver {

namespace card {
inline constexpr std::uint8_t kPrintByte = 0x00;
inline constexpr std::uint8_t kStartBlock = 0x03;
inline constexpr std::uint8_t kWaitBlockEnd = 0x04;
inline constexpr std::uint8_t kNotTaken = 0x01;  // AH: the card stayed busy
inline constexpr std::uint8_t kTryAgain = 0x30;  // AH: the block was not started, ask again
}  // namespace card

// The DMA address of a buffer as the card's 16-bit channel takes it: bits 17-23 of the physical
// address in bits 1-7 of the page (bit 0 clear), bits 1-16 as the word address.
struct CardBlockAddress {
  std::uint8_t page;
  std::uint16_t word_address;
};

// Made from the segment and offset as a real-mode program does: page from the segment's top bits,
// word address from the segment times 8 plus half the offset, and the next 128 KiB page when
// that sum carries.
constexpr CardBlockAddress card_block_address(platform::FarPtr p) {
  std::uint8_t page = static_cast<std::uint8_t>((p.segment / 4096) & 0x0E);
  const std::uint32_t sum = (static_cast<std::uint32_t>(p.segment) * 8 & 0xFFFF) + p.offset / 2u;
  if (sum > 0xFFFF) page = static_cast<std::uint8_t>(page + 2);
  return {page, static_cast<std::uint16_t>(sum)};
}

namespace card {

[[gnu::noinline, gnu::cold]] inline void bell(platform::Machine& m) {
  platform::Regs r;
  r.ax = 0x0200;  // DOS: write character
  r.dx = 0x07;
  m.int86(0x21, r);
}

}  // namespace card

inline std::int16_t card_put_byte(ModuleEnv& env, std::uint8_t byte) {
  platform::Machine& m = env.machine;
  for (;;) {
    platform::Regs r;
    r.ax = byte;  // AH = 0: print byte
    r.dx = env.frame().printer_number;
    m.int86(0x17, r);
    if (r.ah() != card::kNotTaken) return 1;
    if (!keyboard_after_timeout(m)) return 0;
    card::bell(m);
  }
}

inline std::int16_t card_put_line(ModuleEnv& env, CardBlockAddress at, std::uint16_t words) {
  platform::Machine& m = env.machine;
  for (;;) {
    if (!keyboard_after_timeout(m)) return 0;
    platform::Regs r;
    r.ax = static_cast<std::uint16_t>(card::kStartBlock << 8 | at.page);
    r.bx = at.word_address;
    r.cx = words;
    r.dx = env.frame().printer_number;
    m.int86(0x17, r);
    if (r.ah() == card::kTryAgain) continue;
    if (r.ah() == card::kNotTaken) {
      card::bell(m);
      continue;
    }
    return keyboard_after_timeout(m);
  }
}

inline std::int16_t card_block_ended(ModuleEnv& env) {
  platform::Regs r;
  r.ax = card::kWaitBlockEnd << 8;
  r.dx = env.frame().printer_number;
  env.machine.int86(0x17, r);
  return r.ah() == card::kNotTaken ? 0 : 1;
}

// The three as a channel object for a frame: bytes through function 0, and `put_block` for a
// buffer in the module's segment (at an even offset) as one block of its bytes rounded up to words.
struct CardChannel {
  ModuleEnv& env;
  template <class Segment>
  CardChannel(ModuleEnv& e, Segment&) : env(e) {}
  std::int16_t operator()(std::uint8_t byte) const { return card_put_byte(env, byte); }
  std::int16_t put_block(const std::uint8_t* bytes, std::uint16_t count) const {
    return card_put_line(env, card_block_address(env.far(bytes)), static_cast<std::uint16_t>((count + 1u) / 2));
  }
  std::int16_t block_ended() const { return card_block_ended(env); }
};

}  // namespace driver
