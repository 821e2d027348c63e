#pragma once
// The 1 MiB of real-mode memory. Every structure the PC keeps (vector table, BIOS data area, module
// data segments, host blocks) lives in it, addressed by far pointers.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/far_ptr.h"

namespace platform {

class Memory {
 public:
  static constexpr std::uint32_t kSize = 1u << 20;

  // Zeroed by the system as it is first touched, so a machine that uses a few pages of its
  // megabyte pays for a few pages.
  Memory() : bytes_(static_cast<std::uint8_t*>(std::calloc(kSize, 1))) {
    if (!bytes_) throw std::bad_alloc();
  }

  // True when `length` bytes starting at `p` lie inside memory (no wrap past the top).
  static constexpr bool fits(FarPtr p, std::uint32_t length) { return p.linear() <= kSize && length <= kSize - p.linear(); }
  static constexpr bool fits(std::uint32_t linear, std::uint32_t length) { return linear <= kSize && length <= kSize - linear; }

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  // Host pointer to a linear address; the caller has checked the range with fits().
  std::uint8_t* at(std::uint32_t linear) { return bytes_.get() + linear; }
  std::uint8_t* at(FarPtr p) { return at(p.linear()); }
  const std::uint8_t* at(FarPtr p) const { return bytes_.get() + p.linear(); }

  std::uint8_t read8(std::uint32_t linear) const { return bytes_[linear & (kSize - 1)]; }
  void write8(std::uint32_t linear, std::uint8_t v) { bytes_[linear & (kSize - 1)] = v; }
  std::uint16_t read16(std::uint32_t linear) const {
    if (linear < kSize - 1) {
      std::uint16_t v;
      std::memcpy(&v, bytes_.get() + linear, 2);
      return v;
    }
    return static_cast<std::uint16_t>(read8(linear) | (read8(linear + 1) << 8));
  }
  void write16(std::uint32_t linear, std::uint16_t v) {
    write8(linear, static_cast<std::uint8_t>(v));
    write8(linear + 1, static_cast<std::uint8_t>(v >> 8));
  }
  FarPtr read_far(std::uint32_t linear) const {
    if (linear < kSize - 3) {
      FarPtrWords w;
      std::memcpy(&w, bytes_.get() + linear, 4);
      return FarPtr{w.offset, w.segment};
    }
    return FarPtr{read16(linear), read16(linear + 2)};
  }
  void write_far(std::uint32_t linear, FarPtr p) {
    write16(linear, p.offset);
    write16(linear + 2, p.segment);
  }

  // Copies in and out of memory; false (and nothing copied) when the range runs past the top.
  bool read(FarPtr p, void* out, std::uint32_t length) const {
    if (!fits(p, length)) return false;
    std::memcpy(out, bytes_.get() + p.linear(), length);
    return true;
  }
  bool write(FarPtr p, const void* in, std::uint32_t length) {
    if (!fits(p, length)) return false;
    std::memcpy(bytes_.get() + p.linear(), in, length);
    return true;
  }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], Free> bytes_;
};

}  // namespace platform
