#pragma once
// The I/O port address space. A device claims the registers it decodes; reads of an unclaimed
// port float high (0xFF) and writes to one are lost, as on the bus. Every access is one tick of
// the machine's clock, counted once the access is done, so an interrupt it causes enters after it.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/clock.h"

namespace platform {

// One register write, as a test compares controller programming with the sequence it expects.
struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const PortWrite&) const = default;
};

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t in(std::uint16_t port) = 0;
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
};

class IoBus {
 public:
  // Zeroed by the system as it is first touched: only the pages of claimed ports cost anything.
  explicit IoBus(hw::Clock& clock)
      : clock_(clock), devices_(static_cast<IoDevice**>(std::calloc(0x10000, sizeof(IoDevice*)))) {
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
  hw::Clock& clock() const { return clock_; }
  // Changes whenever a port changes hands, so callers may keep what they looked up until then.
  std::uint64_t generation() const { return generation_; }

  std::uint8_t in(std::uint16_t port) {
    IoDevice* d = devices_[port];
    const std::uint8_t v = d ? d->in(port) : 0xFF;
    clock_.tick();
    return v;
  }
  void out(std::uint16_t port, std::uint8_t value) {
    if (trace) [[unlikely]]
      trace->push_back({port, value});
    if (IoDevice* d = devices_[port]) d->out(port, value);
    clock_.tick();
  }

  // When set, every write through the bus is recorded in order.
  std::vector<PortWrite>* trace = nullptr;

 private:
  struct Free {
    void operator()(IoDevice** p) const { std::free(p); }
  };
  hw::Clock& clock_;
  std::unique_ptr<IoDevice*[], Free> devices_;
  std::uint64_t generation_ = 0;
};

}  // namespace platform
