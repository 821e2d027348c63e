#pragma once
// The I/O port address space. A device claims the registers it decodes; reads of an unclaimed
// port float high (0xFF) and writes to one are lost, as on the bus.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace platform {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t in(std::uint16_t port) = 0;
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
};

class IoBus {
 public:
  // Zeroed by the system as it is first touched: only the pages of claimed ports cost anything.
  IoBus() : devices_(static_cast<IoDevice**>(std::calloc(0x10000, sizeof(IoDevice*)))) {
    if (!devices_) throw std::bad_alloc();
  }

  void claim(std::uint16_t first, std::uint16_t count, IoDevice& device) {
    ++generation_;
    for (std::uint32_t p = first; p < std::uint32_t{first} + count && p < 0x10000; ++p) devices_[p] = &device;
  }
  void release(std::uint16_t first, std::uint16_t count) {
    ++generation_;
    for (std::uint32_t p = first; p < std::uint32_t{first} + count && p < 0x10000; ++p) devices_[p] = nullptr;
  }
  IoDevice* device_at(std::uint16_t port) const { return devices_[port]; }
  // Changes whenever a port changes hands, so callers may keep what they looked up until then.
  std::uint64_t generation() const { return generation_; }

  std::uint8_t in(std::uint16_t port) {
    IoDevice* d = devices_[port];
    return d ? d->in(port) : 0xFF;
  }
  void out(std::uint16_t port, std::uint8_t value) {
    if (IoDevice* d = devices_[port]) d->out(port, value);
  }

 private:
  struct Free {
    void operator()(IoDevice** p) const { std::free(p); }
  };
  std::unique_ptr<IoDevice*[], Free> devices_;
  std::uint64_t generation_ = 0;
};

}  // namespace platform
