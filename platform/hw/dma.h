#pragma once
// The two 8237 DMA controllers of the PC with their page registers.
//
// Channels 0-3 move bytes: registers at ports 0x00-0x0F, physical address = page × 64 KiB +
// address, count = bytes - 1, and the address wraps inside its 64 KiB block. Channels 4-7 move
// 16-bit words: registers at the even ports 0xC0-0xDE, physical address = (page AND 0xFE) × 64 KiB
// + address × 2, count = words - 1, wrapping inside its 128 KiB block; channel 4 carries the
// first controller (cascade) and moves nothing itself.
//
// A device on a channel raises its request line; while the channel is unmasked, its controller
// enabled and the request up, the channel moves its whole block in one go: one call into the
// device for the block (two only where a device-to-memory block wraps), then terminal count:
// the status bit is set, the channel masks itself unless it auto-initialises, and the device is
// told, so it can raise its interrupt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hw/register_bits.h"
#include "platform/io_bus.h"
#include "platform/memory.h"

namespace platform::hw {

// What sits on a DMA channel.
class DmaDevice {
 public:
  virtual ~DmaDevice() = default;
  // A memory-to-device block: every byte the channel read, in the order it read them.
  virtual void receive_block(const std::uint8_t* data, std::size_t bytes) = 0;
  // A device-to-memory block: the device fills up to `bytes` and returns how many it gave; what
  // it does not give leaves memory as it was.
  virtual std::size_t supply_block(std::uint8_t*, std::size_t) { return 0; }
  // The channel's count ran out.
  virtual void terminal_count() {}
};

enum class DmaTransfer : std::uint8_t { verify = 0, to_memory = 1, from_memory = 2, illegal = 3 };
enum class DmaService : std::uint8_t { demand = 0, single = 1, block = 2, cascade = 3 };

// Mode register.
struct DmaMode {
  std::uint8_t value;
  using Channel = Bits<0, 2>;
  using Transfer = Bits<2, 2>;
  using AutoInitialise = Bits<4>;
  using AddressDown = Bits<5>;
  using Service = Bits<6, 2>;

  constexpr unsigned channel() const { return Channel::get(value); }
  constexpr DmaTransfer transfer() const { return static_cast<DmaTransfer>(Transfer::get(value)); }
  constexpr bool auto_initialise() const { return AutoInitialise::test(value); }
  constexpr bool address_down() const { return AddressDown::test(value); }
  constexpr DmaService service() const { return static_cast<DmaService>(Service::get(value)); }
  static constexpr DmaMode make(unsigned channel, DmaTransfer transfer, DmaService service, bool auto_init = false,
                                bool down = false) {
    return {static_cast<std::uint8_t>(Channel::put(channel) | Transfer::put(static_cast<unsigned>(transfer)) |
                                      AutoInitialise::put(auto_init) | AddressDown::put(down) |
                                      Service::put(static_cast<unsigned>(service)))};
  }
};

// Single-channel mask register (and, with the same bits, the request register).
struct DmaChannelBit {
  std::uint8_t value;
  using Channel = Bits<0, 2>;
  using Set = Bits<2>;
  constexpr unsigned channel() const { return Channel::get(value); }
  constexpr bool set() const { return Set::test(value); }
  static constexpr DmaChannelBit make(unsigned channel, bool set) {
    return {static_cast<std::uint8_t>(Channel::put(channel) | Set::put(set))};
  }
};

// Command register: only the enable bit matters to this model.
struct DmaCommand {
  std::uint8_t value;
  using Disable = Bits<2>;
  constexpr bool enabled() const { return !Disable::test(value); }
};

// The ports that program one channel, as a program addresses them.
struct DmaChannelPorts {
  std::uint16_t mask;     // single-channel mask register
  std::uint16_t mode;     // mode register
  std::uint16_t clear;    // clear byte pointer (flip-flop)
  std::uint16_t page;     // the channel's page register
  std::uint16_t address;  // base and current address
  std::uint16_t count;    // base and current count
  std::uint8_t address_shift;  // 0: bytes, 1: words
};
constexpr std::array<std::uint16_t, 8> kDmaPagePorts = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
constexpr DmaChannelPorts dma_channel_ports(unsigned channel) {
  const bool words = channel >= 4;
  const unsigned c = channel & 3;
  const auto reg = [&](unsigned index) { return static_cast<std::uint16_t>(words ? 0xC0 + 2 * index : index); };
  return {reg(10), reg(11), reg(12), kDmaPagePorts[channel & 7], reg(2 * c), reg(2 * c + 1),
          static_cast<std::uint8_t>(words)};
}

// The usual programming of one block, in order: mask the channel, set its mode, clear the byte
// pointer, address low and high, count (units - 1) low and high, page, unmask.
std::vector<PortWrite> dma_program_block(unsigned channel, DmaMode mode, std::uint8_t page, std::uint16_t address,
                                         std::uint16_t count_minus_one);
void write_all(IoBus& io, const std::vector<PortWrite>& writes);

// One 8237: four channels of one width.
class Dma8237 {
 public:
  struct Channel {
    std::uint16_t base_address = 0, current_address = 0;
    std::uint16_t base_count = 0, current_count = 0;
    DmaMode mode{0};
    bool masked = true;
    bool request = false;       // the device's request line
    bool soft_request = false;  // the request register
    DmaDevice* device = nullptr;
  };

  explicit Dma8237(bool words) : words_(words) {}

  std::uint8_t read(unsigned reg);
  void write(unsigned reg, std::uint8_t value);
  bool enabled() const { return DmaCommand{command_}.enabled(); }

  Channel& channel(unsigned c) { return channels_[c & 3]; }
  const Channel& channel(unsigned c) const { return channels_[c & 3]; }
  bool words() const { return words_; }
  std::uint8_t status_bits() const { return status_; }
  void set_terminal_count(unsigned c) { status_ |= static_cast<std::uint8_t>(1u << (c & 3)); }

 private:
  bool words_;
  std::array<Channel, 4> channels_{};
  bool high_byte_ = false;  // the byte-pointer flip-flop
  std::uint8_t command_ = 0;
  std::uint8_t status_ = 0;  // terminal-count bits 0-3
};

class DmaControllers final : public IoDevice {
 public:
  explicit DmaControllers(Memory& memory);
  void claim_ports(IoBus& io);

  // Puts `device` on `channel` (0-7); nullptr takes it off.
  void attach(unsigned channel, DmaDevice* device);
  // The device's request line for `channel`.
  void set_request(unsigned channel, bool active);

  const Dma8237::Channel& channel(unsigned c) const { return (c < 4 ? bytes_ : words_).channel(c & 3); }
  std::uint8_t page(unsigned c) const { return pages_[kDmaPagePorts[c & 7] & 0x0F]; }
  // Blocks moved since the machine started, for tests and benchmarks.
  std::uint64_t blocks_moved = 0;

  std::uint8_t in(std::uint16_t port) override;
  void out(std::uint16_t port, std::uint8_t value) override;

 private:
  Dma8237& controller_of(unsigned c) { return c < 4 ? bytes_ : words_; }
  bool can_run(unsigned c);
  void run_ready_channels();
  void run(unsigned c);
  void move_from_memory(const Dma8237::Channel& ch, unsigned c, std::uint32_t units);
  void move_to_memory(const Dma8237::Channel& ch, unsigned c, std::uint32_t units);
  std::uint32_t physical(unsigned c, std::uint16_t address) const;
  std::uint8_t* staging(std::size_t bytes);

  Memory& memory_;
  Dma8237 bytes_{false};
  Dma8237 words_{true};
  std::array<std::uint8_t, 16> pages_{};
  std::unique_ptr<std::uint8_t[]> staging_;  // for blocks that wrap or leave memory; made when first needed
  bool running_ = false;
  bool run_again_ = false;
};

}  // namespace platform::hw
