#pragma once
// A parallel port: data register at base, status at base + 1, control at base + 2. The byte on
// the data lines reaches the printer when the strobe bit goes active.
//
// Code that holds the port may reach its registers by name instead of through the bus; those
// accesses tick the machine's clock just as bus accesses do.
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/io_bus.h"
#include "platform/printer_device.h"
#include "platform/scripted_printer.h"

namespace platform {

// The far end of a port with no cable: busy, not selected, and deaf.
class NoPrinter final : public PrinterDevice {
 public:
  std::uint8_t status_lines() override { return port_status::kNotAck | port_status::kNotError; }
  void strobe(std::uint8_t) override {}
  static NoPrinter& instance() {
    static NoPrinter none;
    return none;
  }
};

class ParallelPort final : public IoDevice {
 public:
  ParallelPort(std::uint16_t base, PrinterDevice* printer, hw::Clock& clock) : clock_(clock), base_(base) {
    attach(printer);
  }

  std::uint16_t base() const { return base_; }
  void attach(PrinterDevice* printer) {
    printer_ = printer ? printer : &NoPrinter::instance();
    scripted_ = dynamic_cast<ScriptedPrinter*>(printer_);
  }
  PrinterDevice* printer() const { return printer_ == &NoPrinter::instance() ? nullptr : printer_; }
  // True when the scripted printer is behind the port: its status reads and strobes reach nothing
  // else in the machine (its bytes go to a sink outside it), so they cannot make anything due.
  bool has_scripted_printer() const { return scripted_ != nullptr; }

  // Register access. These are the per-byte path of every driver, so they stay small.
  std::uint8_t in(std::uint16_t port) override {
    const unsigned reg = static_cast<std::uint16_t>(port - base_);
    if (reg == 1) [[likely]]
      return status_register();
    return reg == 0 ? data_ : static_cast<std::uint8_t>(0xC0 | control_);
  }

  void out(std::uint16_t port, std::uint8_t value) override {
    const unsigned reg = static_cast<std::uint16_t>(port - base_);
    if (reg == 0)
      data_register(value);
    else if (reg == 2)
      control_register(value);
    // The status register is read-only.
  }

  // The registers by name, for code that already knows it holds this port (the direct port
  // channel). Each is one access, one tick. A write only counts its tick; the status read that
  // follows it, as every wait for the printer does, runs what has fallen due, so a byte to a
  // ready printer costs one look at the clock rather than four.
  std::uint8_t read_status() {
    const std::uint8_t s = status_register();
    clock_.tick();
    return s;
  }
  void write_data(std::uint8_t value) {
    data_register(value);
    clock_.count(1);
  }
  void write_control(std::uint8_t value) {
    control_register(value);
    clock_.count(1);
  }
  // A byte on the data lines and one strobe pulse (control `on`, then `off`): the three writes,
  // each one tick counted as write_data and write_control count it. Behind the port of the
  // scripted printer, which never looks at the clock, the three are counted together.
  void strobe_byte(std::uint8_t byte, std::uint8_t on, std::uint8_t off) {
    if (scripted_) [[likely]] {
      data_register(byte);
      control_register(on);
      control_register(off);
      clock_.count(3);
    } else {
      write_data(byte);
      write_control(on);
      write_control(off);
    }
  }
  // True when the printer cannot take a byte now: busy, off line, out of paper or in error. A
  // program waiting on such a printer is stuck until it gives up. One more status poll.
  bool printer_stalled() {
    using namespace port_status;
    const std::uint8_t s = read_status();
    return (s & (kNotBusy | kSelected | kNotError | kPaperOut)) != (kNotBusy | kSelected | kNotError);
  }

  // The lines of the scripted printer when it is behind the port with its script used up and no
  // trace of writes kept: every status read answers these until something outside the port
  // changes the printer, so a run of bytes may be taken at once. Otherwise -1.
  int idle_status_lines() const {
    if (!scripted_ || trace || !scripted_->idle()) return -1;
    return scripted_->idle_lines();
  }
  // `count` bytes, each put on the data lines and strobed by control `on` then `off`, with
  // `reads_per_byte` status reads beside each: the registers, counters and printer end as that
  // many data_register, control_register and status_register calls leave them. Only while
  // idle_status_lines() is not -1; the clock is the caller's to count.
  void strobe_run(const std::uint8_t* bytes, std::size_t count, std::uint8_t on, std::uint8_t off,
                  std::uint32_t reads_per_byte) {
    if (count == 0) return;
    const std::uint64_t reads = std::uint64_t{reads_per_byte} * count;
    status_reads += reads;
    // The first strobe rises unless the control register holds it already; the later ones rise
    // when `off` has dropped it.
    const bool first_rises = (on & ~control_ & port_control::kStrobe) != 0;
    const bool later_rise = (on & ~off & port_control::kStrobe) != 0;
    if (later_rise)
      scripted_->take_run(bytes + (first_rises ? 0 : 1), count - (first_rises ? 0 : 1), reads);
    else
      scripted_->take_run(bytes, first_rises ? 1 : 0, reads);
    data_ = bytes[count - 1];
    control_ = off & 0x1F;
  }

  // The registers without the clock, for code that counts its accesses itself.
  std::uint8_t status_register() {
    ++status_reads;
    return scripted_ ? scripted_->status_lines() : printer_->status_lines();
  }
  void data_register(std::uint8_t value) {
    if (trace) [[unlikely]]
      record(base_, value);
    data_ = value;
  }
  void control_register(std::uint8_t value) {
    if (trace) [[unlikely]]
      record(static_cast<std::uint16_t>(base_ + 2), value);
    const bool strobe_rises = (value & ~control_ & port_control::kStrobe) != 0;
    control_ = value & 0x1F;
    if (strobe_rises) {
      if (scripted_)
        scripted_->strobe(data_);
      else
        printer_->strobe(data_);
    }
  }

  std::uint64_t status_reads = 0;
  // When set, every register write is recorded, for tests that compare the sequence.
  std::vector<PortWrite>* trace = nullptr;

 private:
  // Out of line, so the untraced path stays a leaf with no registers to save.
  [[gnu::noinline]] void record(std::uint16_t port, std::uint8_t value) { trace->push_back({port, value}); }

  hw::Clock& clock_;
  std::uint16_t base_;
  PrinterDevice* printer_;
  // The same printer when it is the scripted one (what the host and the tests attach): reached
  // without a virtual call, so its status and strobe inline into the per-byte path.
  ScriptedPrinter* scripted_ = nullptr;
  std::uint8_t data_ = 0;
  std::uint8_t control_ = port_control::kNotInit | port_control::kSelectIn;
};

}  // namespace platform
