#pragma once
// Every module the build makes, linked into the fuzzers: the list is written by the build from
// the modules it defines, so a new module is fuzzed without touching the harnesses.
#include <cstddef>
#include <span>

#include "driver_core/module_image.h"

namespace fuzz {

struct FuzzModule {
  const char* name;
  const driver::ModuleImage& (*image)();
};

std::span<const FuzzModule> modules();

// The module an input's first byte picks.
inline const FuzzModule& module_of(std::uint8_t selector) { return modules()[selector % modules().size()]; }

}  // namespace fuzz
