#pragma once
// The two cascaded 8259 interrupt controllers of the PC. Interrupts 0-7 arrive at the first
// controller (command port 0x20, mask port 0x21, vectors 0x08 + n); interrupts 8-15 at the
// second (0xA0, 0xA1, vectors 0x70 + n - 8), whose output is the first one's line 2.
//
// A rising edge on a line latches a request. The request is held pending while its line is
// masked or while it, or a line of higher priority (lower number), is in service; otherwise the
// pair asks the clock for service, and the machine takes the vector at the next tick once the
// processor has interrupts enabled. A handler ends the service with an end-of-interrupt command:
// to 0x20 for interrupts 0-7, to 0xA0 and 0x20 for interrupts 8-15.
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "platform/hw/register_bits.h"
#include "platform/io_bus.h"

namespace platform::hw {

constexpr std::uint16_t kPicCommand = 0x20;       // first controller: commands, IRR/ISR read
constexpr std::uint16_t kPicMask = 0x21;          // first controller: interrupt mask register
constexpr std::uint16_t kPicSecondCommand = 0xA0;
constexpr std::uint16_t kPicSecondMask = 0xA1;
constexpr std::uint8_t kEndOfInterrupt = 0x20;    // non-specific end of interrupt
constexpr unsigned kCascadeLine = 2;              // the first controller's line the second one drives
constexpr std::uint8_t kFirstVectorBase = 0x08;
constexpr std::uint8_t kSecondVectorBase = 0x70;

// A byte written to a command port: initialisation word 1 (bit 4), operation word 3 (bit 3), or
// operation word 2 (neither): end of interrupt, specific or not.
struct PicCommand {
  std::uint8_t value;
  using Level = Bits<0, 3>;        // OCW2: the line a specific command names
  using Ocw3 = Bits<3>;
  using Init = Bits<4>;
  using EndOfInterrupt = Bits<5>;  // OCW2
  using Specific = Bits<6>;        // OCW2
  using ReadRegister = Bits<1>;    // OCW3: select IRR or ISR for reads of the command port
  using ReadInService = Bits<0>;   // OCW3: 1 = ISR
  using NeedsIcw4 = Bits<0>;       // ICW1
  using Single = Bits<1>;          // ICW1: no cascade, no ICW3

  constexpr bool initialise() const { return Init::test(value); }
  constexpr bool ocw3() const { return !initialise() && Ocw3::test(value); }
  constexpr bool ocw2() const { return !initialise() && !Ocw3::test(value); }
  constexpr bool end_of_interrupt() const { return ocw2() && EndOfInterrupt::test(value); }
  constexpr bool specific() const { return Specific::test(value); }
  constexpr unsigned level() const { return Level::get(value); }
  static constexpr PicCommand specific_eoi(unsigned line) {
    return {static_cast<std::uint8_t>(EndOfInterrupt::kMask | Specific::kMask | Level::put(line))};
  }
};

// One 8259 with fixed priorities: line 0 first.
class Pic8259 {
 public:
  Pic8259(std::uint8_t vector_base, std::uint8_t mask) : vector_base_(vector_base), imr_(mask) {}

  // The line's level; a rising edge latches a request.
  void set_line(unsigned line, bool level);
  // The line that would interrupt now, given `extra` requests driven from outside (the cascade).
  std::optional<unsigned> deliverable(std::uint8_t extra = 0) const;
  // Interrupt acknowledge for `line`: its request goes into service (unless auto end of interrupt).
  void acknowledge(unsigned line);

  void write_command(std::uint8_t value);
  void write_data(std::uint8_t value);
  std::uint8_t read_command() const { return read_isr_ ? isr_ : irr_; }
  std::uint8_t read_data() const { return imr_; }

  std::uint8_t vector_base() const { return vector_base_; }
  std::uint8_t requests() const { return irr_; }
  std::uint8_t in_service() const { return isr_; }
  std::uint8_t mask() const { return imr_; }

 private:
  enum class Expect : std::uint8_t { mask, icw2, icw3, icw4 };
  std::uint8_t vector_base_;
  std::uint8_t imr_;
  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t lines_ = 0;
  bool read_isr_ = false;
  bool auto_eoi_ = false;
  bool needs_icw4_ = false;
  bool single_ = false;
  Expect expect_ = Expect::mask;
};

class InterruptControllers final : public IoDevice {
 public:
  // As the BIOS leaves them: every line masked but the cascade.
  static constexpr std::uint8_t kFirstMaskAtStart = 0xFF & ~(1u << kCascadeLine);
  static constexpr std::uint8_t kSecondMaskAtStart = 0xFF;

  explicit InterruptControllers(Clock& clock) : clock_(clock) {}
  void claim_ports(IoBus& io);

  // Interrupt line `irq` (0-15) goes high or low; pulse() is a rising edge followed by a fall.
  void raise(unsigned irq) { set_line(irq, true); }
  void lower(unsigned irq) { set_line(irq, false); }
  void pulse(unsigned irq) {
    raise(irq);
    lower(irq);
  }

  // True while an unmasked request is waiting that no service in progress holds back.
  bool interrupt_pending() const { return first_.deliverable(cascade_request()).has_value(); }
  // The processor takes the interrupt: returns its vector and puts it in service, or nothing
  // when no request may interrupt.
  std::optional<std::uint8_t> acknowledge();

  // The vector interrupt `irq` enters through with the controllers as initialised.
  std::uint8_t vector_of(unsigned irq) const {
    return static_cast<std::uint8_t>(irq < 8 ? first_.vector_base() + irq : second_.vector_base() + (irq - 8));
  }

  const Pic8259& first() const { return first_; }
  const Pic8259& second() const { return second_; }

  std::uint8_t in(std::uint16_t port) override;
  void out(std::uint16_t port, std::uint8_t value) override;

 private:
  void set_line(unsigned irq, bool level);
  std::uint8_t cascade_request() const {
    return second_.deliverable() ? static_cast<std::uint8_t>(1u << kCascadeLine) : 0;
  }

  Clock& clock_;
  Pic8259 first_{kFirstVectorBase, kFirstMaskAtStart};
  Pic8259 second_{kSecondVectorBase, kSecondMaskAtStart};
};

}  // namespace platform::hw
