#include "platform/bridge/ppdev_printer.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {

PpdevPrinter::PpdevPrinter(const std::string& device) {
  fd_ = ::open(device.c_str(), O_RDWR);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + device);
  if (ioctl(fd_, PPCLAIM) != 0) {
    const int e = errno;
    ::close(fd_);
    throw std::system_error(e, std::generic_category(), "cannot claim " + device);
  }
}

PpdevPrinter::~PpdevPrinter() {
  if (fd_ >= 0) {
    ioctl(fd_, PPRELEASE);
    ::close(fd_);
  }
}

std::uint8_t PpdevPrinter::status_lines() {
  unsigned char status = 0;
  // Unreadable: busy, and nothing else, so that a channel waits (and gives up in time) rather
  // than reporting paper out or an error the printer never showed.
  if (ioctl(fd_, PPRSTATUS, &status) != 0) return port_status::kNotAck | port_status::kSelected | port_status::kNotError;
  return status;
}

void PpdevPrinter::strobe(std::uint8_t byte) {
  unsigned char data = byte;
  ++bytes_sent_;
  ioctl(fd_, PPWDATA, &data);
  unsigned char control = PARPORT_CONTROL_SELECT | PARPORT_CONTROL_INIT | PARPORT_CONTROL_STROBE;
  ioctl(fd_, PPWCONTROL, &control);
  control = PARPORT_CONTROL_SELECT | PARPORT_CONTROL_INIT;
  ioctl(fd_, PPWCONTROL, &control);
}

}  // namespace platform
