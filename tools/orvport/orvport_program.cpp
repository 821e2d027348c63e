// orvport as a DOS program: the installation, and the two handlers it leaves resident. The
// handlers keep nothing of the host: they find their data through the machine's memory at the
// program's segment, as resident code finds its own.
#include <algorithm>
#include <cstdint>

#include "platform/cards/card_settings.h"
#include "platform/dos/dos_text.h"
#include "platform/machine.h"
#include "tools/orvport/orvport.h"

namespace tools::orvport {

namespace {

using platform::DosText;
using platform::FarPtr;
using platform::FarPtrWords;
using platform::Machine;
using platform::ProgramEnv;
using platform::Regs;
using platform::cards::CardConfig;

constexpr char kOpenFailed[] = "ERROR...can not open file orvtmp.dat. aborting\n\r";
constexpr char kReadFailed[] = "ERROR...can not read file orvtmp.dat. aborting\n\r";
constexpr char kCloseFailed[] = "ERROR...can not close file orvtmp.dat. continuing\n\r";
constexpr char kTooShort[] = "ERROR...file orvtmp.dat is too short. aborting\n\r";
constexpr char kNotACard[] = "ERROR...file orvtmp.dat holds settings no card has. aborting\n\r";

// Card registers, from the base.
constexpr std::uint16_t kData = 0, kControl = 1, kAux = 2, kCommand = 3;
constexpr std::uint8_t kReady = 0xDF;
constexpr std::uint8_t kControlIdle = 0x1C;   // before a byte, and after function 5
constexpr std::uint8_t kControlBlock = 0x1D;  // a block set up, an interrupt served
constexpr std::uint8_t kCommandArm = 0x10;    // before each DMA set-up
constexpr std::uint8_t kAuxDone = 0x04;
constexpr std::uint16_t kPicCommand = 0x20, kPicSecondCommand = 0xA0;
constexpr std::uint8_t kEndOfInterrupt = 0x20;

// The ready wait reads the status up to 300 rounds of 65,536 reads; the waits for a block's end
// and for the auxiliary bit are held to as many polls, so a card that never finishes ends them.
constexpr std::uint32_t kWaitPolls = 300u * 0x10000u;

// What function 3 and the card's interrupt share.
struct TransferState {
  std::uint8_t transfer_busy;     // from a block start until the interrupt that ends its last part
  std::uint8_t transfer_split;    // a further part of the block is still to be programmed
  std::uint16_t remaining_count;  // words left for the further parts
  std::uint16_t current_count;    // count register value of the part running (units - 1)
  std::uint16_t transfer_address;  // address register value of the part running
  std::uint8_t transfer_page;      // page register value of the part running
};

struct OrvportData {
  CardConfig config;  // the record exactly as the file holds it
  FarPtrWords previous_printer;  // interrupt 0x17 before: calls for other printers go there
  FarPtrWords previous_card;     // the card's vector before: kept, never called
  TransferState transfer;
  char file_name[21] = "C:\\ORVANE\\ORVTMP.DAT";
  DosText<sizeof kOpenFailed> open_failed{kOpenFailed};
  DosText<sizeof kReadFailed> read_failed{kReadFailed};
  DosText<sizeof kCloseFailed> close_failed{kCloseFailed};
  DosText<sizeof kTooShort> too_short{kTooShort};
  DosText<sizeof kNotACard> not_a_card{kNotACard};
};
static_assert(ProgramEnv::kDataOffset + sizeof(OrvportData) <= kResidentBytes, "handlers, record and state stay resident");

OrvportData& data_at(Machine& m, std::uint16_t psp) {
  return *reinterpret_cast<OrvportData*>(m.memory.at(FarPtr{ProgramEnv::kDataOffset, psp}));
}

// One call of a handler: the machine and the resident data.
class Resident {
 public:
  Resident(Machine& m, std::uint16_t psp) : m_(m), d_(data_at(m, psp)), c_(d_.config) {}

  // --- interrupt 0x17 ---

  void printer_interrupt(Regs& r) {
    if (r.dl() != c_.printer_number()) {
      m_.interrupts.call_far(FarPtr{d_.previous_printer.offset, d_.previous_printer.segment}, r);
      return;
    }
    m_.sti();
    const std::uint8_t function = r.ah();
    switch (function) {
      case 0:
        if (!ready_wait(r, function)) return;
        card_out(kControl, kControlIdle);
        card_out(kData, r.al());
        r.set_ah(0x10);
        return;
      case 1:
        card_out(kControl, 0x20);
        m_.clock.advance(4000);  // the count-down
        card_out(kControl, 0x00);
        r.set_ah(status());
        return;
      case 2: r.set_ah(status()); return;
      case 3:
        if (!ready_wait(r, function)) return;
        start_block(r.al(), r.bx, r.cx);
        return;
      case 4:
        if (!ready_wait(r, function)) return;
        if (!wait_idle()) timed_out(r, function);
        return;
      case 5: {
        card_out(kControl, 0x3C);
        std::uint32_t polls = 0;
        while (!(m_.io.in(port(kAux)) & kAuxDone) && ++polls < kWaitPolls) {}
        card_out(kControl, kControlIdle);
        if (polls == kWaitPolls) timed_out(r, function);
        return;
      }
      case 6: return command(r, function, 0x28);
      case 7:
        if (!ready_wait(r, function)) return;
        if (!wait_idle()) return timed_out(r, function);
        card_out(kCommand, 0x24);
        return;
      case 8: return command(r, function, 0x22);
      case 9: return command(r, function, 0x21);
      default: return;  // 10-255: nothing
    }
  }

  // --- the card's interrupt ---

  void card_interrupt(Regs&) {
    TransferState& t = d_.transfer;
    if (m_.io.in(port(kControl)) == kReady) {
      card_out(kControl, kControlBlock);
      if (t.transfer_busy) {
        if (!t.transfer_split) {
          t.transfer_busy = 0;  // the block is complete
        } else {
          next_part();
          card_out(kControl, kControlBlock);
          t.transfer_busy = 1;
          program_channel();
        }
      }
    }
    m_.io.out(kPicCommand, kEndOfInterrupt);
    if (c_.irq().on_second_pic) m_.io.out(kPicSecondCommand, kEndOfInterrupt);
  }

 private:
  std::uint16_t port(std::uint16_t reg) const { return static_cast<std::uint16_t>(c_.base_address() + reg); }
  void card_out(std::uint16_t reg, std::uint8_t value) { m_.io.out(port(reg), value); }
  // The card's status with the low three bits cleared and bits 6 and 3 inverted: ready is 0x90.
  std::uint8_t status() { return static_cast<std::uint8_t>((m_.io.in(port(kControl)) & 0xF8) ^ 0x48); }

  // A time-out: AH the function code with bit 0 set and bits 1 and 2 clear, nothing else changed.
  static void timed_out(Regs& r, std::uint8_t function) { r.set_ah(static_cast<std::uint8_t>((function | 0x01) & ~0x06)); }

  bool ready_wait(Regs& r, std::uint8_t function) {
    const std::uint16_t status_port = port(kControl);
    for (std::uint32_t reads = 0; reads < kWaitPolls; ++reads)
      if (m_.io.in(status_port) == kReady) return true;
    timed_out(r, function);
    return false;
  }

  // Until the card's interrupt has ended the block; time passes at every poll.
  bool wait_idle() {
    for (std::uint32_t polls = 0; polls < kWaitPolls; ++polls) {
      if (!d_.transfer.transfer_busy) return true;
      m_.clock.advance(1);
    }
    return !d_.transfer.transfer_busy;
  }

  void command(Regs& r, std::uint8_t function, std::uint8_t value) {
    if (ready_wait(r, function)) card_out(kCommand, value);
  }

  bool word_channel() const { return c_.dma().dma_address_shift != 0; }

  // AL bits 17-23 of the buffer's physical address in bits 1-7, BX bits 1-16, CX words (0 for
  // 65,536). A 16-bit channel takes them as they are and splits the block where it crosses the end
  // of its 128 KiB block. An 8-bit channel is given the same buffer in bytes, split at the end of
  // every 64 KiB page.
  void start_block(std::uint8_t page, std::uint16_t address, std::uint16_t count) {
    TransferState& t = d_.transfer;
    t.transfer_split = 0;
    if (word_channel()) {
      t.transfer_address = address;
      t.transfer_page = page;
      t.current_count = static_cast<std::uint16_t>(count - 1);
      if (static_cast<std::uint16_t>(0xFFFF - address) < t.current_count) {
        t.current_count = static_cast<std::uint16_t>(0xFFFF - address);
        t.remaining_count = static_cast<std::uint16_t>((count - 1) - (0xFFFF - address));
        t.transfer_split = 1;
      }
    } else {
      const std::uint32_t physical = (std::uint32_t{page & 0xFEu} << 16) + (std::uint32_t{address} << 1);
      const std::uint32_t words = count == 0 ? 0x10000u : count;
      t.transfer_page = static_cast<std::uint8_t>(physical >> 16);
      t.transfer_address = static_cast<std::uint16_t>(physical);
      const std::uint32_t first = std::min<std::uint32_t>(words * 2, 0x10000u - t.transfer_address);
      t.current_count = static_cast<std::uint16_t>(first - 1);
      t.remaining_count = static_cast<std::uint16_t>(words - first / 2);
      t.transfer_split = t.remaining_count != 0;
    }
    t.transfer_busy = 1;
    card_out(kControl, kControlBlock);
    program_channel();
  }

  // The part after the one that just ended, from address 0 of the next page.
  void next_part() {
    TransferState& t = d_.transfer;
    t.transfer_address = 0;
    if (word_channel()) {
      t.current_count = static_cast<std::uint16_t>(t.remaining_count - 1);
      t.transfer_page = static_cast<std::uint8_t>(t.transfer_page + 2);
      t.transfer_split = 0;
    } else {
      const std::uint32_t bytes = std::min<std::uint32_t>(std::uint32_t{t.remaining_count} * 2, 0x10000u);
      t.current_count = static_cast<std::uint16_t>(bytes - 1);
      t.remaining_count = static_cast<std::uint16_t>(t.remaining_count - bytes / 2);
      t.transfer_page = static_cast<std::uint8_t>(t.transfer_page + 1);
      t.transfer_split = t.remaining_count != 0;
    }
  }

  // Masks the channel, arms the card, sets the mode, then address, count and page with
  // interrupts disabled, and unmasks the channel: the transfer runs.
  void program_channel() {
    const platform::cards::DmaRecord dma = c_.dma();
    const TransferState& t = d_.transfer;
    m_.io.out(dma.dma_mask_port, dma.dma_mask_set);
    card_out(kCommand, kCommandArm);
    m_.io.out(dma.dma_mode_port, dma.dma_mode_value);
    m_.cli();
    m_.io.out(dma.dma_clear_port, 0);
    m_.io.out(dma.dma_address_port, static_cast<std::uint8_t>(t.transfer_address));
    m_.io.out(dma.dma_address_port, static_cast<std::uint8_t>(t.transfer_address >> 8));
    m_.io.out(dma.dma_count_port, static_cast<std::uint8_t>(t.current_count));
    m_.io.out(dma.dma_count_port, static_cast<std::uint8_t>(t.current_count >> 8));
    m_.io.out(dma.dma_page_port, t.transfer_page);
    m_.sti();
    m_.io.out(dma.dma_mask_port, dma.dma_channel_select);
  }

  Machine& m_;
  OrvportData& d_;
  const CardConfig& c_;
};

FarPtrWords words_of(FarPtr p) { return FarPtrWords{p.offset, p.segment}; }

void orvport_main(OrvportData& d, ProgramEnv& env) {
  Machine& m = env.machine;
  const Regs opened = env.call(0x3D00, d.file_name);
  if (opened.carry) {
    env.display(d.open_failed.chars);
    return env.exit(0);
  }
  const std::uint16_t handle = opened.ax;
  const Regs read = env.call(0x3F00, d.config.bytes().data(), handle, CardConfig::kSize);
  if (read.carry) {
    env.display(d.read_failed.chars);
    return env.exit(0);
  }
  if (env.call(0x3E00, nullptr, handle).carry) env.display(d.close_failed.chars);
  // A short record or settings no card has would send the handlers to ports nobody gave them.
  if (read.ax < CardConfig::kSize) {
    env.display(d.too_short.chars);
    return env.exit(0);
  }
  if (!platform::cards::dialogue_could_write(d.config)) {
    env.display(d.not_a_card.chars);
    return env.exit(0);
  }

  const std::uint16_t psp = env.psp_segment;
  const platform::cards::IrqRecord irq = d.config.irq();
  const auto card_vector = static_cast<std::uint8_t>(irq.vector_address / 4);
  const FarPtr card_handler = m.interrupts.install_native(
      [&m, psp](Regs& r) { Resident(m, psp).card_interrupt(r); }, "orvport card interrupt");
  const FarPtr printer_handler = m.interrupts.install_native(
      [&m, psp](Regs& r) { Resident(m, psp).printer_interrupt(r); }, "orvport printer interrupt");
  m.cli();
  d.previous_card = words_of(m.interrupts.vector(card_vector));
  m.interrupts.set_vector(card_vector, card_handler);
  m.sti();
  m.cli();
  d.previous_printer = words_of(m.interrupts.vector(0x17));
  m.interrupts.set_vector(0x17, printer_handler);
  m.sti();

  m.io.out(irq.pic_mask_port, static_cast<std::uint8_t>(m.io.in(irq.pic_mask_port) & irq.irq_unmask_value));
  const std::uint16_t base = d.config.base_address();
  m.io.out(static_cast<std::uint16_t>(base + kAux), 0x00);
  m.io.out(static_cast<std::uint16_t>(base + kAux), 0x14);
  m.io.out(static_cast<std::uint16_t>(base + kControl), kControlIdle);

  Regs stay;
  stay.dx = kResidentBytes;
  m.int86(0x27, stay);
}

}  // namespace

bool block_running(Machine& machine) {
  const auto& resident = machine.dos.resident;
  if (!resident) return false;
  const platform::FarPtr handler = machine.interrupts.vector(0x17);
  if (machine.interrupts.native_name(handler) != "orvport printer interrupt") return false;
  return data_at(machine, resident->psp).transfer.transfer_busy != 0;
}

const platform::ProgramImage kProgram = platform::make_program_image<OrvportData, orvport_main>("orvport");

}  // namespace tools::orvport
