#pragma once
// A real printer on a real parallel port, through the Linux parallel-port device (/dev/parportN),
// for a machine that still has one. Every status read and strobe is a system call: the printer,
// not the host, sets the pace there.
#include <cstdint>
#include <string>

#include "platform/printer_device.h"

namespace platform {

class PpdevPrinter final : public PrinterDevice {
 public:
  // Opens and claims the port; throws std::system_error naming the device.
  explicit PpdevPrinter(const std::string& device);
  ~PpdevPrinter() override;
  PpdevPrinter(const PpdevPrinter&) = delete;
  PpdevPrinter& operator=(const PpdevPrinter&) = delete;

  std::uint8_t status_lines() override;
  void strobe(std::uint8_t byte) override;

 private:
  int fd_ = -1;
};

}  // namespace platform
