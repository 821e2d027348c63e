#include "platform/machine.h"

namespace platform {

namespace {
constexpr std::uint16_t kArenaStart = 0x1000;
constexpr std::uint16_t kArenaEnd = 0xA000;
}  // namespace

Machine::Machine() {
  // Every vector starts at a handler that does nothing, as an IRET would.
  const FarPtr iret = interrupts.install_native([](Regs&) {}, "unused vector");
  for (int v = 0; v < 256; ++v) interrupts.set_vector(static_cast<std::uint8_t>(v), iret);
  keyboard.install_bios(interrupts);
  dos.install(interrupts);
  printer_bios.install(interrupts);
  keyboard_entry_ = interrupts.vector(0x16);
  printer_bios_entry_ = interrupts.vector(0x17);
  blocks_.push_back({kArenaStart, kArenaEnd - kArenaStart, false});
}

ParallelPort& Machine::attach_parallel_port(int lpt, std::uint16_t base, PrinterDevice* printer) {
  ports_.push_back(std::make_unique<ParallelPort>(base, printer));
  ParallelPort& port = *ports_.back();
  io.claim(base, 3, port);
  if (lpt >= 0 && lpt < bios_data_area::kLptCount) bios_data_area::set_lpt_base(memory, lpt, base);
  return port;
}

ParallelPort* Machine::parallel_port(int lpt) const {
  if (lpt < 0 || lpt >= bios_data_area::kLptCount) return nullptr;
  return parallel_port_at(bios_data_area::lpt_base(memory, lpt));
}

ParallelPort* Machine::parallel_port_at(std::uint16_t base) const {
  for (const auto& p : ports_)
    if (p->base() == base) return p.get();
  return nullptr;
}

std::uint16_t Machine::allocate_segment(std::uint32_t bytes) {
  const std::uint32_t need = (bytes + 15) / 16 + (bytes == 0);
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    if (b.used || b.paragraphs < need) continue;
    if (b.paragraphs > need) {
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                     Block{static_cast<std::uint16_t>(b.segment + need), b.paragraphs - need, false});
    }
    blocks_[i].paragraphs = need;
    blocks_[i].used = true;
    return blocks_[i].segment;
  }
  return 0;
}

void Machine::free_segment(std::uint16_t segment) {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].segment != segment || !blocks_[i].used) continue;
    blocks_[i].used = false;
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
}

}  // namespace platform
