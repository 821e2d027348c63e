#pragma once
// The real-mode interrupt vector table and the native services behind it.
//
// A native handler is a host function registered at a far code address in the ROM segment.
// `int86` reads the vector from memory and calls whatever it points at, so a resident program
// can save a vector, point it at its own handler and chain to the saved address exactly as on a PC.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/far_ptr.h"
#include "platform/memory.h"
#include "platform/registers.h"

namespace platform {

using NativeHandler = std::function<void(Regs&)>;

class InterruptSystem {
 public:
  static constexpr std::uint16_t kNativeSegment = 0xF000;
  static constexpr std::uint16_t kNativeBase = 0x1000;  // first native entry offset
  static constexpr std::uint16_t kNativeStride = 4;

  explicit InterruptSystem(Memory& memory) : memory_(memory) {}

  // Registers a handler and returns the far address it answers at.
  FarPtr install_native(NativeHandler handler, std::string name);

  FarPtr vector(std::uint8_t number) const { return memory_.read_far(std::uint32_t{number} * 4); }
  void set_vector(std::uint8_t number, FarPtr target) { memory_.write_far(std::uint32_t{number} * 4, target); }

  // Software interrupt: calls the handler the vector points at. A vector that points at no
  // native handler behaves as a bare IRET: the registers come back unchanged.
  void int86(std::uint8_t number, Regs& regs) { call_far(vector(number), regs); }

  // Calls the code at `target` as an interrupt handler would be entered; false when nothing is there.
  bool call_far(FarPtr target, Regs& regs) {
    if (target.segment != kNativeSegment || target.offset < kNativeBase) return false;
    const std::uint32_t slot = (target.offset - kNativeBase) / kNativeStride;
    if ((target.offset - kNativeBase) % kNativeStride != 0 || slot >= handlers_.size()) return false;
    handlers_[slot](regs);
    return true;
  }

  const std::string& native_name(FarPtr target) const;

 private:
  Memory& memory_;
  std::vector<NativeHandler> handlers_;
  std::vector<std::string> names_;
};

}  // namespace platform
