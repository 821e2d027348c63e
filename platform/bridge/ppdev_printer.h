#pragma once
// A real printer on a real parallel port, through the Linux parallel-port device (/dev/parportN),
// for a machine that still has one. Every status read and strobe is a system call: the printer,
// not the host, sets the pace there.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/printer_device.h"

namespace platform {

// True for the device names of the Linux parallel-port driver.
inline bool names_parallel_port_device(std::string_view path) { return path.starts_with("/dev/parport"); }

class PpdevPrinter final : public PrinterDevice {
 public:
  // Opens and claims the port; throws std::system_error naming the device.
  explicit PpdevPrinter(const std::string& device);
  ~PpdevPrinter() override;
  PpdevPrinter(const PpdevPrinter&) = delete;
  PpdevPrinter& operator=(const PpdevPrinter&) = delete;

  std::uint8_t status_lines() override;
  void strobe(std::uint8_t byte) override;

  std::uint64_t bytes_sent() const { return bytes_sent_; }

 private:
  int fd_ = -1;
  std::uint64_t bytes_sent_ = 0;
};

}  // namespace platform
