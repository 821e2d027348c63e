/*
 * Gives a module its own segment of machine memory and runs its dispatch on a private copy of the
 * host's block. The image is checked before memory is taken, and the segment is released with the
 * object. What a module stores there outside the block copy carries over from call to call.
 */
#include "driver_core/loaded_module.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace driver {

LoadedModule::LoadedModule(platform::Machine& machine, const ModuleImage& image)
    : machine_(machine), image_(image), segment_(0) {
  if (!compatible(image))
    throw std::runtime_error(std::string("module ") + image.name + " was built for another module interface");
  // Offsets are 16 bits wide, hence the upper limit; call() uses a ModuleFrame at offset 0, hence
  // the lower one.
  if (image.data_size > 0x10000 || image.data_size < sizeof(ModuleFrame))
    throw std::runtime_error(std::string("module ") + image.name + " has an impossible data segment size");
  segment_ = machine.allocate_segment(image.data_size);
  if (segment_ == 0) throw std::runtime_error(std::string("no memory left to load ") + image.name);
  std::uint8_t* base = data();
  std::memset(base, 0, image.data_size);
  image.init(base);
}

LoadedModule::~LoadedModule() { machine_.free_segment(segment_); }

std::int16_t LoadedModule::call(platform::FarPtr block) {
  // The module's form sets the length, so a 67-byte module leaves the host's paper_sizes at bytes
  // 67 to 73 untouched.
  const std::uint32_t size = static_cast<std::uint32_t>(block_size(image_.form));
  if (!platform::Memory::fits(block, size)) return 0;
  ModuleFrame& frame = *reinterpret_cast<ModuleFrame*>(data());
  std::memmove(frame.block, machine_.memory.at(block), size);
  frame.data_segment = segment_;
  ModuleEnv env(machine_, segment_, image_.form);
  // Any nonzero result becomes 1, which lets callers compare with 1.
  const std::int16_t result = image_.dispatch(env) ? 1 : 0;
  std::memmove(machine_.memory.at(block), frame.block, size);
  return result;
}

}  // namespace driver
