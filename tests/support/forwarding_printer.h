#pragma once
// Passes everything on to a scripted printer: the same printer, but not one the machine knows,
// so a channel that takes a short cut for the scripted printer reaches this one the long way,
// access by access. Tests compare the two.
#include <cstdint>

#include "platform/printer_device.h"
#include "platform/scripted_printer.h"

namespace test_support {

class ForwardingPrinter final : public platform::PrinterDevice {
 public:
  explicit ForwardingPrinter(platform::ScriptedPrinter& inner) : inner_(inner) {}
  std::uint8_t status_lines() override { return inner_.status_lines(); }
  void strobe(std::uint8_t byte) override { inner_.strobe(byte); }
  void flush() override { inner_.flush(); }

 private:
  platform::ScriptedPrinter& inner_;
};

}  // namespace test_support
