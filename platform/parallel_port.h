#pragma once
// A parallel port: data register at base, status at base + 1, control at base + 2. The byte on
// the data lines reaches the printer when the strobe bit goes active.
#include <cstdint>
#include <vector>

#include "platform/io_bus.h"
#include "platform/printer_device.h"

namespace platform {

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const PortWrite&) const = default;
};

class ParallelPort final : public IoDevice {
 public:
  ParallelPort(std::uint16_t base, PrinterDevice* printer) : base_(base), printer_(printer) {}

  std::uint16_t base() const { return base_; }
  void attach(PrinterDevice* printer) { printer_ = printer; }
  PrinterDevice* printer() const { return printer_; }

  std::uint8_t in(std::uint16_t port) override {
    switch (port - base_) {
      case 0: return data_;
      case 1: ++status_reads; return printer_ ? printer_->status_lines() : 0x7F;  // nothing attached: busy
      default: return static_cast<std::uint8_t>(0xC0 | control_);
    }
  }

  void out(std::uint16_t port, std::uint8_t value) override {
    if (trace) trace->push_back({port, value});
    switch (port - base_) {
      case 0: data_ = value; break;
      case 2: {
        const bool strobe_rises = (value & port_control::kStrobe) && !(control_ & port_control::kStrobe);
        control_ = value & 0x1F;
        if (strobe_rises && printer_) printer_->strobe(data_);
        break;
      }
      default: break;  // the status register is read-only
    }
  }

  std::uint64_t status_reads = 0;
  // When set, every register write is recorded, for tests that compare the sequence.
  std::vector<PortWrite>* trace = nullptr;

 private:
  std::uint16_t base_;
  PrinterDevice* printer_;
  std::uint8_t data_ = 0;
  std::uint8_t control_ = port_control::kNotInit | port_control::kSelectIn;
};

}  // namespace platform
