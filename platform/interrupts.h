#pragma once
// The real-mode interrupt vector table and the native services behind it.
//
// A native handler is a host function registered at a far code address in the ROM segment.
// `int86` reads the vector from memory and calls whatever it points at, so a resident program
// can save a vector, point it at its own handler and chain to the saved address exactly as on a PC.
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/far_ptr.h"
#include "platform/memory.h"
#include "platform/registers.h"

namespace platform {

using NativeHandler = std::function<void(Regs&)>;
// The plain form of a handler: a function and the object it serves.
using NativeFunction = void (*)(void* context, Regs& regs);

class InterruptSystem {
 public:
  static constexpr std::uint16_t kNativeSegment = 0xF000;
  static constexpr std::uint16_t kNativeBase = 0x1000;  // first native entry offset
  static constexpr std::uint16_t kNativeStride = 4;

  explicit InterruptSystem(Memory& memory) : memory_(memory), table_(memory.data()) {}

  // Registers a handler and returns the far address it answers at.
  FarPtr install_native(NativeHandler handler, std::string name);
  FarPtr install_native(NativeFunction function, void* context, std::string name);
  // A member function of `object` as a handler, without the cost of a std::function.
  template <class T, void (T::*Method)(Regs&)>
  FarPtr install_member(T* object, std::string name) {
    return install_native([](void* self, Regs& r) { (static_cast<T*>(self)->*Method)(r); }, object, std::move(name));
  }

  FarPtr vector(std::uint8_t number) const {
    FarPtrWords w;
    std::memcpy(&w, table_ + std::uint32_t{number} * 4, 4);
    return FarPtr{w.offset, w.segment};
  }
  void set_vector(std::uint8_t number, FarPtr target) { memory_.write_far(std::uint32_t{number} * 4, target); }

  // Software interrupt: calls the handler the vector points at. A vector that points at no
  // native handler behaves as a bare IRET: the registers come back unchanged.
  void int86(std::uint8_t number, Regs& regs) { call_far(vector(number), regs); }

  // Calls the code at `target` as an interrupt handler would be entered; false when nothing is there.
  bool call_far(FarPtr target, Regs& regs) {
    const std::uint32_t from_base = static_cast<std::uint32_t>(target.offset) - kNativeBase;
    const std::uint32_t slot = from_base / kNativeStride;
    if (target.segment != kNativeSegment || from_base % kNativeStride != 0 || slot >= native_count_) return false;
    const Native& n = natives_[slot];
    n.function(n.context, regs);
    return true;
  }

  const std::string& native_name(FarPtr target) const;

 private:
  struct Native {
    NativeFunction function;
    void* context;
  };
  static constexpr std::size_t kMaxNatives = 1024;

  Memory& memory_;
  const std::uint8_t* table_;  // the vector table at 0000:0000
  std::array<Native, kMaxNatives> natives_{};
  std::uint32_t native_count_ = 0;
  std::deque<NativeHandler> closures_;  // the std::function handlers, at stable addresses
  std::vector<std::string> names_;
};

}  // namespace platform
