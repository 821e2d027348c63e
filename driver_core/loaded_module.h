#pragma once
// A module placed in a machine's memory, and its entry.
#include <cstdint>

#include "driver_core/module_image.h"

namespace driver {

class LoadedModule {
 public:
  // Places the module's data segment in conventional memory and initialises it; throws
  // std::runtime_error when the machine has no room for it.
  LoadedModule(platform::Machine& machine, const ModuleImage& image);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // The entry: copies the host's block into the private copy, dispatches, copies the same number
  // of bytes back whatever the result, and returns 1 or 0. A block that would run past the end
  // of memory is refused with 0 and not touched.
  std::int16_t call(platform::FarPtr block);

  const ModuleImage& image() const { return image_; }
  std::uint16_t segment() const { return segment_; }
  platform::Machine& machine() const { return machine_; }
  std::uint8_t* data() const { return machine_.memory.at(platform::FarPtr{0, segment_}); }

 private:
  platform::Machine& machine_;
  const ModuleImage& image_;
  std::uint16_t segment_;
};

}  // namespace driver
