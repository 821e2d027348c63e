/*
 * Assembles the PC from a board description and runs its interrupts. The constructor fills the
 * vector table, claims ports for the built-in controllers, then attaches parallel ports and
 * interface cards. From then on the clock's hook leads to `service_interrupts`, which takes
 * vectors from the controllers and calls whatever handler memory names. The rest hands out
 * conventional memory as segments from an ordered block list and finds or flushes the printers.
 */
#include "platform/machine.h"

#include <stdexcept>
#include <string>

namespace platform {

namespace {
// Both bounds are segment numbers, in 16-byte paragraphs: the arena is 0x9000 paragraphs, or 576
// KiB.
constexpr std::uint16_t kArenaStart = 0x1000;
constexpr std::uint16_t kArenaEnd = 0xA000;

// Must run before the card claims its ports, since `IoBus::claim` replaces an existing owner
// without complaint.
void check_card_slot(const cards::InterfaceCardSlot& slot, const IoBus& io) {
  const auto where = [&] { return "interface card at " + std::to_string(slot.base); };
  if (slot.irq > 15 || slot.irq == hw::kCascadeLine)
    throw std::invalid_argument(where() + ": interrupt line " + std::to_string(slot.irq) + " cannot carry a card");
  // On a PC, channel 4 links the two DMA controllers, so no device can use it.
  if (slot.dma_channel > 7 || slot.dma_channel == 4)
    throw std::invalid_argument(where() + ": DMA channel " + std::to_string(slot.dma_channel) + " cannot carry a card");
  if (std::uint32_t{slot.base} + cards::kCardPorts > 0x10000)
    throw std::invalid_argument(where() + ": its registers run past the last port");
  for (std::uint16_t p = 0; p < cards::kCardPorts; ++p)
    if (io.device_at(static_cast<std::uint16_t>(slot.base + p)))
      throw std::invalid_argument(where() + ": port " + std::to_string(slot.base + p) + " is taken");
}
}  // namespace

Machine::Machine(const BoardDescription& board) : board_(board) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(offsetof(Machine, pics) > offsetof(Machine, printer_bios_entry_),
                "the board's devices lie behind everything modules reach");
#pragma GCC diagnostic pop
  // Every vector starts at a handler that does nothing, as an IRET would.
  const FarPtr iret = interrupts.install_native([](Regs&) {}, "unused vector");
  for (int v = 0; v < 256; ++v) interrupts.set_vector(static_cast<std::uint8_t>(v), iret);
  // Has to follow the loop above, which would otherwise overwrite these vectors with the idle
  // handler.
  install_hardware_vectors();
  keyboard.install_bios(interrupts);
  dos.install(interrupts);
  printer_bios.install(interrupts);
  // Read back before any program can hook the vectors, so these hold the entries just installed.
  keyboard_entry_ = interrupts.vector(0x16);
  printer_bios_entry_ = interrupts.vector(0x17);
  blocks_.push_back({kArenaStart, kArenaEnd - kArenaStart, false});

  pics.claim_ports(io);
  dma.claim_ports(io);
  clock.set_service_hook(&Machine::service_interrupts, this);
  if (!board.drive_c.empty()) dos.map_drive(Dos::kDriveC, board.drive_c.string());
  // Parallel ports come before the cards, so that a card overlapping one is refused by the slot
  // check.
  for (const ParallelPortSlot& p : board.parallel_ports) attach_parallel_port(p.lpt, p.base, p.printer);
  for (const cards::InterfaceCardSlot& slot : board.interface_cards) {
    check_card_slot(slot, io);
    for (const auto& other : cards_)
      if (other->slot().dma_channel == slot.dma_channel)
        throw std::invalid_argument("two interface cards on DMA channel " + std::to_string(slot.dma_channel));
    cards_.push_back(std::make_unique<cards::InterfaceCard>(slot, clock, pics, dma));
    io.claim(slot.base, cards::kCardPorts, *cards_.back());
  }
}

// Until a program hooks them, the hardware interrupt vectors end the interrupt at the
// controllers, as a BIOS does for lines nobody serves, so a stray request does not hold its line.
void Machine::install_hardware_vectors() {
  for (unsigned irq = 0; irq < 16; ++irq) {
    const FarPtr at = interrupts.install_native(
        [this, irq](Regs&) {
          if (irq >= 8) io.out(hw::kPicSecondCommand, hw::kEndOfInterrupt);
          io.out(hw::kPicCommand, hw::kEndOfInterrupt);
        },
        "unclaimed interrupt " + std::to_string(irq));
    interrupts.set_vector(pics.vector_of(irq), at);
  }
}

void Machine::service_interrupts(void* self) {
  Machine& m = *static_cast<Machine*>(self);
  // Loops because one pass may leave further requests deliverable; with the interrupt flag off,
  // nothing is acknowledged and requests stay latched.
  while (m.cpu.interrupt_flag && m.pics.interrupt_pending()) {
    const std::optional<std::uint8_t> vector = m.pics.acknowledge();
    if (!vector) break;
    // The hardware enters the handler with interrupts disabled; its IRET restores the flag.
    m.cpu.interrupt_flag = false;
    // The handler gets registers of its own, so what it changes there does not reach the
    // interrupted code.
    Regs regs;
    m.interrupts.call_far(m.interrupts.vector(*vector), regs);
    m.cpu.interrupt_flag = true;
  }
  // Set only when the disabled flag is all that keeps a request waiting.
  m.cpu.interrupt_held = !m.cpu.interrupt_flag && m.pics.interrupt_pending();
}

ParallelPort& Machine::attach_parallel_port(int lpt, std::uint16_t base, PrinterDevice* printer) {
  ports_.push_back(std::make_unique<ParallelPort>(base, printer, clock));
  ParallelPort& port = *ports_.back();
  io.claim(base, 3, port);
  // A number outside the BIOS table still yields a working port, reachable by its base address but
  // not by LPT number.
  if (lpt >= 0 && lpt < bios_data_area::kLptCount) bios_data_area::set_lpt_base(memory, lpt, base);
  return port;
}

ParallelPort* Machine::parallel_port(int lpt) const {
  if (lpt < 0 || lpt >= bios_data_area::kLptCount) return nullptr;
  // The base comes from the BIOS data area in emulated memory, so a changed entry there changes
  // which port is found.
  return parallel_port_at(bios_data_area::lpt_base(memory, lpt));
}

ParallelPort* Machine::parallel_port_at(std::uint16_t base) const {
  for (const auto& p : ports_)
    if (p->base() == base) return p.get();
  return nullptr;
}

std::uint16_t Machine::allocate_segment(std::uint32_t bytes) {
  // Rounds up to whole paragraphs: 100 bytes need 7, and 0 bytes still take 1, so that each block
  // has its own segment.
  const std::uint32_t need = (bytes + 15) / 16 + (bytes == 0);
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    if (b.used || b.paragraphs < need) continue;
    if (b.paragraphs > need) {
      // First fit, splitting off the surplus: 7 paragraphs from the untouched arena leave a free
      // block at 0x1007. The insertion may move the vector's storage, so `b` must not be used
      // after it.
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                     Block{static_cast<std::uint16_t>(b.segment + need), b.paragraphs - need, false});
    }
    blocks_[i].paragraphs = need;
    blocks_[i].used = true;
    return blocks_[i].segment;
  }
  // Zero means no free block is large enough; the arena starts at 0x1000, so it cannot be a real
  // result.
  return 0;
}

void Machine::free_segment(std::uint16_t segment) {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].segment != segment || !blocks_[i].used) continue;
    blocks_[i].used = false;
    // Merging with both neighbours keeps free blocks from ever lying side by side. The following
    // block goes first, because removing it leaves index i valid for the merge with the preceding
    // one.
    if (i + 1 < blocks_.size() && !blocks_[i + 1].used) {
      blocks_[i].paragraphs += blocks_[i + 1].paragraphs;
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    if (i > 0 && !blocks_[i - 1].used) {
      blocks_[i - 1].paragraphs += blocks_[i].paragraphs;
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

void Machine::flush_printers() {
  for (const auto& p : ports_)
    if (p->printer()) p->printer()->flush();
  for (const auto& card : cards_) card->flush();
}

}  // namespace platform
