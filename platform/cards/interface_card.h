#pragma once
// The printer's interface card: four registers at a switch-selected base, one interrupt line and
// one DMA channel.
//
//   base + 0  CARD_DATA     write: one data byte for the printer
//   base + 1  CARD_CONTROL  write: control value; read: CARD_STATUS, 0xDF exactly when ready
//   base + 2  CARD_AUX      write: auxiliary value; read: bit 2 set when the card is done
//   base + 3  CARD_COMMAND  write: 0x10 arms the card for one DMA block; other commands are kept
//
// Data bytes and DMA blocks reach the sink in the order the card took them. An armed card
// raises its DMA request; the controller moves the whole block in one call into the card, and at
// terminal count the card drops the request and pulses its interrupt line, at the end of the
// access that ended the block or `interrupt_delay` ticks after it.
//
// Tests script the card: not ready for a number of status reads, the auxiliary bit held clear,
// and blocks that never start or never interrupt.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/byte_sink.h"
#include "platform/clock.h"
#include "platform/hw/dma.h"
#include "platform/hw/pic.h"
#include "platform/hw/register_bits.h"
#include "platform/io_bus.h"

namespace platform::cards {

// Register offsets from the card's base.
constexpr std::uint16_t kCardData = 0;
constexpr std::uint16_t kCardControl = 1;  // CARD_STATUS when read
constexpr std::uint16_t kCardAux = 2;
constexpr std::uint16_t kCardCommand = 3;
constexpr std::uint16_t kCardPorts = 4;

constexpr std::uint8_t kCommandArmDma = 0x10;  // CARD_COMMAND: the next DMA block is for the card

// CARD_STATUS: the lines of a printer port's status register, the three low bits reading high.
struct CardStatus {
  std::uint8_t value;
  using NotBusy = hw::Bits<7>;   // 1 = the card can take a byte or a block
  using NotAck = hw::Bits<6>;    // acknowledge, active low
  using PaperOut = hw::Bits<5>;  // 1 = out of paper
  using Selected = hw::Bits<4>;  // 1 = on line
  using NotError = hw::Bits<3>;  // error, active low
  static constexpr std::uint8_t kReady = 0xDF;
  static constexpr std::uint8_t kBusy = kReady & ~NotBusy::kMask;  // 0x5F

  constexpr bool ready() const { return value == kReady; }
  constexpr bool busy() const { return !NotBusy::test(value); }
};

// CARD_AUX as read.
struct CardAux {
  std::uint8_t value;
  using Done = hw::Bits<2>;
  constexpr bool done() const { return Done::test(value); }
};

// How an armed DMA block ends.
enum class BlockEnd : std::uint8_t {
  interrupt,     // the block moves and the card interrupts when its count runs out
  no_interrupt,  // the block moves but the card never interrupts
  never_starts,  // the card never requests the block: nothing moves, no interrupt
};

// Where a card sits on the board.
struct InterfaceCardSlot {
  std::uint16_t base;         // first of the four registers
  std::uint8_t irq;           // interrupt line 0-15 (not 2, the cascade)
  std::uint8_t dma_channel;   // DMA channel 0-7 (not 4, the cascade)
  ByteSink* sink = nullptr;   // what the card received; nullptr: thrown away
};

class InterfaceCard final : public IoDevice, public hw::DmaDevice {
 public:
  InterfaceCard(const InterfaceCardSlot& slot, hw::Clock& clock, hw::InterruptControllers& pics,
                hw::DmaControllers& dma);
  ~InterfaceCard() override;
  InterfaceCard(const InterfaceCard&) = delete;
  InterfaceCard& operator=(const InterfaceCard&) = delete;

  const InterfaceCardSlot& slot() const { return slot_; }
  void set_sink(ByteSink* sink);

  // --- Script ---
  // The next `reads` reads of CARD_STATUS show `status`; then the script goes on, and when it is
  // used up the card reads ready.
  void script_status(std::uint8_t status, std::uint64_t reads);
  void not_ready_for(std::uint64_t reads) { script_status(CardStatus::kBusy, reads); }
  // The next `reads` reads of CARD_AUX show bit 2 clear; after that it shows `aux_done`.
  void hold_aux(std::uint64_t reads) { aux_held_ += reads; }
  bool aux_done = true;
  BlockEnd block_end = BlockEnd::interrupt;
  hw::Clock::Tick interrupt_delay = 0;  // ticks from the access that ended a block to its interrupt

  // --- What the card saw ---
  // When set, every register write in order (data bytes included).
  std::vector<PortWrite>* trace = nullptr;
  std::uint8_t control() const { return control_; }
  std::uint8_t command() const { return command_; }
  std::uint8_t aux_written() const { return aux_written_; }
  bool armed() const { return armed_; }
  std::uint64_t bytes_received = 0;   // through CARD_DATA
  std::uint64_t blocks_received = 0;  // by DMA
  std::uint64_t block_bytes_received = 0;
  std::uint64_t interrupts_raised = 0;
  std::uint64_t status_reads = 0;
  // Hands the sink the data bytes still held back.
  void flush();

  // --- Bus and DMA ---
  std::uint8_t in(std::uint16_t port) override;
  void out(std::uint16_t port, std::uint8_t value) override;
  void receive_block(const std::uint8_t* data, std::size_t bytes) override;
  void terminal_count() override;

 private:
  std::uint8_t read_status();
  static void interrupt_due(void* self);
  void push_bytes();

  struct Step {
    std::uint8_t status;
    std::uint64_t reads;
  };
  InterfaceCardSlot slot_;
  hw::Clock& clock_;
  hw::InterruptControllers& pics_;
  hw::DmaControllers& dma_;
  std::deque<Step> status_script_;
  std::uint64_t aux_held_ = 0;
  std::uint8_t control_ = 0, command_ = 0, aux_written_ = 0;
  bool armed_ = false;
  hw::Clock::EventId interrupt_event_ = 0;
  std::array<std::uint8_t, 4096> held_{};  // data bytes on their way to the sink
  std::size_t held_count_ = 0;
};

}  // namespace platform::cards
