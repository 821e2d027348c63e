/*
 * Models the two controllers as register files plus a scheduler that moves whole blocks. Port
 * writes and device requests change channel state, then run_ready_channels looks for channels able
 * to run. For each, run passes the data between memory and the device, updates the registers and
 * signals terminal count last. Both controllers share the page registers and one staging buffer,
 * and the byte channels also depend on channel 4 being open as a cascade.
 */
#include "platform/hw/dma.h"

#include <algorithm>
#include <cstring>

namespace platform::hw {

namespace {
// Register numbers, not ports: the word controller's port offset is halved first, so port 0xD4
// gives (0xD4 - 0xC0) / 2 = 10, the single mask.
constexpr unsigned kStatus = 8, kRequest = 9, kSingleMask = 10, kMode = 11, kClearFlipFlop = 12, kMasterClear = 13,
                   kClearMasks = 14, kAllMasks = 15;
constexpr std::size_t kStagingBytes = 0x20000;  // the longest block: 65,536 words
}  // namespace

std::vector<PortWrite> dma_program_block(unsigned channel, DmaMode mode, std::uint8_t page, std::uint16_t address,
                                         std::uint16_t count_minus_one) {
  const DmaChannelPorts p = dma_channel_ports(channel);
  const unsigned c = channel & 3;
  const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v); };
  const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  // Masking first keeps a half-programmed channel from running, and the flip-flop must be cleared
  // before the low and high bytes go out. For channel 5 the first write is 0x05 (channel bits 1,
  // set bit 4) to port 0xD4. Address and count are in the channel's units, so words on channels
  // 4-7.
  return {{p.mask, DmaChannelBit::make(c, true).value},
          {p.mode, mode.value},
          {p.clear, 0x00},
          {p.address, lo(address)},
          {p.address, hi(address)},
          {p.count, lo(count_minus_one)},
          {p.count, hi(count_minus_one)},
          {p.page, page},
          {p.mask, DmaChannelBit::make(c, false).value}};
}

void write_all(IoBus& io, const std::vector<PortWrite>& writes) {
  for (const PortWrite& w : writes) io.out(w.port, w.value);
}

std::uint8_t Dma8237::read(unsigned reg) {
  // Even registers are addresses and odd ones counts: register 5 is channel 2's count. One
  // flip-flop serves all eight, so each access, read or write, changes which half comes next.
  if (reg < 8) {
    const Channel& ch = channels_[reg >> 1];
    const std::uint16_t v = (reg & 1) ? ch.current_count : ch.current_address;
    const bool high = high_byte_;
    high_byte_ = !high_byte_;
    return static_cast<std::uint8_t>(high ? v >> 8 : v);
  }
  switch (reg) {
    case kStatus: {
      // Requests fill the high four bits and terminal counts the low four: channel 1 both
      // requesting and finished reads 0x22. Only the low bits are cleared by reading.
      std::uint8_t requests = 0;
      for (unsigned c = 0; c < 4; ++c)
        if (channels_[c].request || channels_[c].soft_request) requests |= static_cast<std::uint8_t>(0x10u << c);
      const auto s = static_cast<std::uint8_t>(status_ | requests);
      status_ = 0;  // reading the status clears the terminal-count bits
      return s;
    }
    case kMasterClear: return 0x00;  // the temporary register: memory-to-memory is not modelled
    case kAllMasks: {
      // The upper four bits read as ones, so channels 0 and 2 masked give 0xF5.
      std::uint8_t m = 0xF0;
      for (unsigned c = 0; c < 4; ++c)
        if (channels_[c].masked) m |= static_cast<std::uint8_t>(1u << c);
      return m;
    }
    default: return 0xFF;
  }
}

void Dma8237::write(unsigned reg, std::uint8_t value) {
  if (reg < 8) {
    Channel& ch = channels_[reg >> 1];
    std::uint16_t& base = (reg & 1) ? ch.base_count : ch.base_address;
    std::uint16_t& current = (reg & 1) ? ch.current_count : ch.current_address;
    // Only one half of the base changes: 0x1234 with low byte 0x78 becomes 0x1278. The current
    // register then takes the whole base, dropping any progress it held.
    base = high_byte_ ? static_cast<std::uint16_t>((base & 0x00FF) | (value << 8))
                      : static_cast<std::uint16_t>((base & 0xFF00) | value);
    current = base;
    high_byte_ = !high_byte_;
    return;
  }
  switch (reg) {
    case kStatus: command_ = value; return;  // writes go to the command register
    case kRequest: channels_[DmaChannelBit{value}.channel()].soft_request = DmaChannelBit{value}.set(); return;
    case kSingleMask: channels_[DmaChannelBit{value}.channel()].masked = DmaChannelBit{value}.set(); return;
    case kMode: channels_[DmaMode{value}.channel()].mode = DmaMode{value}; return;
    case kClearFlipFlop: high_byte_ = false; return;
    // Addresses, counts, modes and the devices' request lines survive. On the word controller this
    // also masks channel 4, which stops channels 0-3 until it is unmasked.
    case kMasterClear:
      command_ = 0;
      status_ = 0;
      high_byte_ = false;
      for (Channel& ch : channels_) {
        ch.masked = true;
        ch.soft_request = false;
      }
      return;
    case kClearMasks:
      for (Channel& ch : channels_) ch.masked = false;
      return;
    case kAllMasks:
      for (unsigned c = 0; c < 4; ++c) channels_[c].masked = (value >> c) & 1;
      return;
    default: return;
  }
}

DmaControllers::DmaControllers(Memory& memory) : memory_(memory) {
  // Channel 4 carries the first controller, as the BIOS sets it up.
  Dma8237::Channel& cascade = words_.channel(0);
  cascade.mode = DmaMode::make(0, DmaTransfer::verify, DmaService::cascade);
  cascade.masked = false;
}

void DmaControllers::claim_ports(IoBus& io) {
  io.claim(0x00, 0x10, *this);
  io.claim(0x80, 0x10, *this);
  io.claim(0xC0, 0x20, *this);
}

void DmaControllers::attach(unsigned channel, DmaDevice* device) { controller_of(channel).channel(channel & 3).device = device; }

void DmaControllers::set_request(unsigned channel, bool active) {
  controller_of(channel).channel(channel & 3).request = active;
  // A request raised while the channel is masked stays recorded, and the port write that unmasks
  // the channel starts it.
  if (active) run_ready_channels();
}

std::uint8_t DmaControllers::in(std::uint16_t port) {
  if (port < 0x10) return bytes_.read(port);
  if (port >= 0x80 && port < 0x90) return pages_[port & 0x0F];
  if (port >= 0xC0 && port < 0xE0) return words_.read(static_cast<unsigned>(port - 0xC0) >> 1);
  return 0xFF;
}

void DmaControllers::out(std::uint16_t port, std::uint8_t value) {
  if (port >= 0x80 && port < 0x90) {
    pages_[port & 0x0F] = value;
    // A page alone cannot make a channel ready, so no scan follows.
    return;
  }
  if (port < 0x10)
    bytes_.write(port, value);
  else if (port >= 0xC0 && port < 0xE0)
    words_.write(static_cast<unsigned>(port - 0xC0) >> 1, value);
  else
    return;
  run_ready_channels();  // an unmask, a mode, a request or an enable may let a channel run
}

bool DmaControllers::can_run(unsigned c) {
  const Dma8237& ctl = controller_of(c);
  const Dma8237::Channel& ch = ctl.channel(c & 3);
  if (!ctl.enabled() || ch.masked || !(ch.request || ch.soft_request) || ch.mode.service() == DmaService::cascade)
    return false;
  if (c < 4) {  // the byte channels reach the bus through channel 4
    const Dma8237::Channel& cascade = words_.channel(0);
    return words_.enabled() && !cascade.masked && cascade.mode.service() == DmaService::cascade;
  }
  return true;
}

// Runs ready channels in ascending order, at most once each per pass. A request line that stays up
// therefore does not loop here; another pass needs a nested call made during this one.
void DmaControllers::run_ready_channels() {
  if (running_) {  // called back from a device during a block: look again when it is done
    run_again_ = true;
    return;
  }
  running_ = true;
  do {
    run_again_ = false;
    for (unsigned c = 0; c < 8; ++c)
      if (can_run(c)) run(c);
  } while (run_again_);
  running_ = false;
}

// Channel 1 with page 0x02 and address 0x1234 gives 0x21234. Channel 5 with page 0x03 and address
// 0x8000 gives 0x20000 + 0x10000 = 0x30000: page bit 0 is dropped because the doubled address
// supplies that bit.
std::uint32_t DmaControllers::physical(unsigned c, std::uint16_t address) const {
  if (c < 4) return (std::uint32_t{page(c)} << 16) | address;
  return (std::uint32_t{page(c) & 0xFEu} << 16) | (std::uint32_t{address} << 1);
}

// The buffer is reused, so its contents last only until the next staged block. The largest block,
// 65,536 units of 2 bytes, fits exactly.
std::uint8_t* DmaControllers::staging(std::size_t bytes) {
  if (!staging_) staging_ = std::make_unique<std::uint8_t[]>(kStagingBytes);
  return bytes <= kStagingBytes ? staging_.get() : nullptr;
}

void DmaControllers::run(unsigned c) {
  Dma8237& ctl = controller_of(c);
  Dma8237::Channel& ch = ctl.channel(c & 3);
  // Widened before adding: a count of 0 means one unit and 0xFFFF means 65,536, which 16 bits
  // cannot hold.
  const std::uint32_t units = std::uint32_t{ch.current_count} + 1;
  // Without a device, or in verify mode, no data moves, yet the channel still counts out and
  // reaches terminal count.
  if (ch.device) {
    if (ch.mode.transfer() == DmaTransfer::from_memory) move_from_memory(ch, c, units);
    if (ch.mode.transfer() == DmaTransfer::to_memory) move_to_memory(ch, c, units);
  }
  const auto moved = static_cast<std::uint16_t>(units);  // 65,536 units wrap to the start address
  ch.current_address = static_cast<std::uint16_t>(ch.mode.address_down() ? ch.current_address - moved
                                                                         : ch.current_address + moved);
  // The count has run one past zero, which a program polling it sees as 0xFFFF.
  ch.current_count = 0xFFFF;
  ch.soft_request = false;
  ctl.set_terminal_count(c);
  if (ch.mode.auto_initialise()) {
    ch.current_address = ch.base_address;
    ch.current_count = ch.base_count;
  } else {
    ch.masked = true;
  }
  ++blocks_moved;
  // Called last, when the registers are final, so the device may reprogram the channel or raise
  // its request; that is picked up in the next pass.
  if (ch.device) ch.device->terminal_count();
}

void DmaControllers::move_from_memory(const Dma8237::Channel& ch, unsigned c, std::uint32_t units) {
  const unsigned unit = c < 4 ? 1 : 2;
  const std::size_t bytes = std::size_t{units} * unit;
  const std::uint32_t start = physical(c, ch.current_address);
  // Measured in units, so the test suits both widths: address 0xFFF0 with 0x10 units just fits,
  // with 0x11 it wraps.
  const bool in_one_piece = !ch.mode.address_down() && std::uint32_t{ch.current_address} + units <= 0x10000;
  if (in_one_piece && Memory::fits(start, static_cast<std::uint32_t>(bytes))) [[likely]] {
    ch.device->receive_block(memory_.at(start), bytes);
    return;
  }
  // The block wraps inside its 64 KiB or 128 KiB block, runs downwards, or reaches past memory
  // (where the bus floats high): gather it unit by unit, then hand it over in one piece.
  std::uint8_t* out = staging(bytes);
  for (std::uint32_t i = 0; i < units; ++i) {
    // The cast to 16 bits does the wrapping: after 0xFFFF comes 0x0000 with the page unchanged.
    const auto address = static_cast<std::uint16_t>(ch.mode.address_down() ? ch.current_address - i : ch.current_address + i);
    const std::uint32_t p = physical(c, address);
    for (unsigned k = 0; k < unit; ++k) *out++ = p + k < Memory::kSize ? memory_.read8(p + k) : 0xFF;
  }
  // The start is fetched again because out has moved to the end of the block.
  ch.device->receive_block(staging(bytes), bytes);
}

void DmaControllers::move_to_memory(const Dma8237::Channel& ch, unsigned c, std::uint32_t units) {
  const unsigned unit = c < 4 ? 1 : 2;
  const std::size_t bytes = std::size_t{units} * unit;
  std::uint8_t* in = staging(bytes);
  // The device fills the staging buffer first; the cap keeps a larger reported count from reading
  // beyond the block.
  const std::size_t given = std::min(ch.device->supply_block(in, bytes), bytes);
  for (std::size_t b = 0; b < given; ++b) {
    // Byte 5 on a word channel belongs to unit 2, at offset 1. A downward block reverses the order
    // of the words, not of the bytes within each.
    const std::uint32_t i = static_cast<std::uint32_t>(b / unit);
    const auto address = static_cast<std::uint16_t>(ch.mode.address_down() ? ch.current_address - i : ch.current_address + i);
    const std::uint32_t p = physical(c, address) + static_cast<std::uint32_t>(b % unit);
    // Bytes aimed past the end of memory are dropped, while the rest of the block still lands.
    if (p < Memory::kSize) memory_.write8(p, in[b]);
  }
}

}  // namespace platform::hw
