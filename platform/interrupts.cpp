/*
 * Gives host functions far addresses in the ROM segment, so that vectors can point at them. Slot n
 * answers at offset 0x1000 + 4n, and `call_far` reverses that sum to find the function.
 */
#include "platform/interrupts.h"

#include <stdexcept>

namespace platform {

FarPtr InterruptSystem::install_native(NativeHandler handler, std::string name) {
  closures_.push_back(std::move(handler));
  // The context is the closure's address, which stays valid because a deque does not move its
  // elements on `push_back`.
  return install_native([](void* f, Regs& r) { (*static_cast<NativeHandler*>(f))(r); }, &closures_.back(), std::move(name));
}

FarPtr InterruptSystem::install_native(NativeFunction function, void* context, std::string name) {
  if (native_count_ == kMaxNatives) throw std::length_error("no room left for native handlers");
  const std::uint32_t offset = kNativeBase + native_count_ * kNativeStride;
  natives_[native_count_++] = {function, context};
  names_.push_back(std::move(name));
  const FarPtr at{static_cast<std::uint16_t>(offset), kNativeSegment};
  memory_.write8(at.linear(), 0xCF);  // IRET, so the address holds code a far call could return from
  return at;
}

const std::string& InterruptSystem::native_name(FarPtr target) const {
  static const std::string none;
  if (target.segment != kNativeSegment || target.offset < kNativeBase) return none;
  // Rounds down, so an offset inside a slot still finds its name, though `call_far` would refuse
  // it.
  const std::uint32_t slot = (target.offset - kNativeBase) / kNativeStride;
  return slot < names_.size() ? names_[slot] : none;
}

}  // namespace platform
