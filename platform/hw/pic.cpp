/*
 * Turns edges on interrupt lines into a vector for the processor, with a request, mask and
 * in-service byte per controller. Line changes and port writes update those bytes, then ask the
 * clock for service. Acknowledging picks a line through `deliverable`, moves it from requested to
 * in service and adds the vector base. The second controller's output is computed on demand and
 * passed to the first as an extra request, never latched there.
 */
#include "platform/hw/pic.h"

namespace platform::hw {

void Pic8259::set_line(unsigned line, bool level) {
  const auto bit = static_cast<std::uint8_t>(1u << line);
  // Comparing with the previous level makes a line held high count once; a later fall leaves the
  // latched request standing, so a short pulse is enough.
  if (level && !(lines_ & bit)) irr_ |= bit;
  lines_ = level ? static_cast<std::uint8_t>(lines_ | bit) : static_cast<std::uint8_t>(lines_ & ~bit);
}

std::optional<unsigned> Pic8259::deliverable(std::uint8_t extra) const {
  const auto pending = static_cast<std::uint8_t>((irr_ | extra) & ~imr_);
  if (!pending) return std::nullopt;
  for (unsigned line = 0; line < 8; ++line) {
    const auto bit = static_cast<std::uint8_t>(1u << line);
    if (isr_ & bit) return std::nullopt;  // this line or one above it is being served
    if (pending & bit) return line;
  }
  return std::nullopt;
}

void Pic8259::acknowledge(unsigned line) {
  const auto bit = static_cast<std::uint8_t>(1u << line);
  irr_ &= static_cast<std::uint8_t>(~bit);
  if (!auto_eoi_) isr_ |= bit;
}

void Pic8259::write_command(std::uint8_t value) {
  const PicCommand c{value};
  if (c.initialise()) {
    // A fresh start: nothing masked or in service, edges counted anew, IRR read back.
    imr_ = 0;
    isr_ = 0;
    irr_ = 0;
    lines_ = 0;
    read_isr_ = false;
    auto_eoi_ = false;
    needs_icw4_ = PicCommand::NeedsIcw4::test(value);
    single_ = PicCommand::Single::test(value);
    // The next data writes are now setup words, not masks: after 0x11 (bit 1 clear, bit 0 set)
    // they are taken as ICW2, ICW3 and ICW4, and only the fourth sets the mask.
    expect_ = Expect::icw2;
    return;
  }
  if (c.ocw3()) {
    if (PicCommand::ReadRegister::test(value)) read_isr_ = PicCommand::ReadInService::test(value);
    return;
  }
  if (!c.end_of_interrupt()) return;  // priority rotation without end of interrupt: fixed priorities here
  if (c.specific()) {
    isr_ &= static_cast<std::uint8_t>(~(1u << c.level()));
  } else {
    for (unsigned line = 0; line < 8; ++line) {  // the highest-priority service ends
      if (isr_ & (1u << line)) {
        isr_ &= static_cast<std::uint8_t>(~(1u << line));
        break;
      }
    }
  }
}

void Pic8259::write_data(std::uint8_t value) {
  switch (expect_) {
    case Expect::mask: imr_ = value; return;
    case Expect::icw2:
      // The low three bits are dropped because the line number 0-7 is added there.
      vector_base_ = static_cast<std::uint8_t>(value & 0xF8);
      expect_ = !single_ ? Expect::icw3 : needs_icw4_ ? Expect::icw4 : Expect::mask;
      return;
    case Expect::icw3: expect_ = needs_icw4_ ? Expect::icw4 : Expect::mask; return;
    case Expect::icw4:
      auto_eoi_ = (value & 0x02) != 0;
      expect_ = Expect::mask;
      return;
  }
}

void InterruptControllers::claim_ports(IoBus& io) {
  io.claim(kPicCommand, 2, *this);
  io.claim(kPicSecondCommand, 2, *this);
}

void InterruptControllers::set_line(unsigned irq, bool level) {
  if (irq >= 16) return;
  if (irq < 8)
    first_.set_line(irq, level);
  else
    second_.set_line(irq - 8, level);
  clock_.request_service();
}

std::optional<std::uint8_t> InterruptControllers::acknowledge() {
  const std::optional<unsigned> line = first_.deliverable(cascade_request());
  if (!line) return std::nullopt;
  first_.acknowledge(*line);
  if (*line != kCascadeLine) return static_cast<std::uint8_t>(first_.vector_base() + *line);
  const std::optional<unsigned> second_line = second_.deliverable();
  second_.acknowledge(*second_line);  // present: the cascade request came from it
  return static_cast<std::uint8_t>(second_.vector_base() + *second_line);
}

std::uint8_t InterruptControllers::in(std::uint16_t port) {
  Pic8259& pic = port >= kPicSecondCommand ? second_ : first_;
  return (port & 1) ? pic.read_data() : pic.read_command();
}

void InterruptControllers::out(std::uint16_t port, std::uint8_t value) {
  Pic8259& pic = port >= kPicSecondCommand ? second_ : first_;
  if (port & 1)
    pic.write_data(value);
  else
    pic.write_command(value);
  clock_.request_service();  // an unmask or an end of interrupt may let a held request through
}

}  // namespace platform::hw
