#pragma once
// The host's side of the module interface: a DriverBlock in machine memory, calls through it, and
// reading what a module published (texts behind far pointers, the line buffer).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver_core/driver_block.h"
#include "driver_core/loaded_module.h"

namespace driver {

class HostBlock {
 public:
  explicit HostBlock(platform::Machine& machine);
  ~HostBlock();
  HostBlock(const HostBlock&) = delete;
  HostBlock& operator=(const HostBlock&) = delete;

  platform::FarPtr address() const { return platform::FarPtr{0, segment_}; }
  DriverBlock view() const { return DriverBlock(machine_.memory.at(address())); }
  std::uint8_t* bytes() const { return machine_.memory.at(address()); }
  void fill(std::uint8_t value);

  // Writes the function code and calls the module's entry with this block.
  std::int16_t call(LoadedModule& module, DriverFunction function);

 private:
  platform::Machine& machine_;
  std::uint16_t segment_;
};

// The NUL-terminated text at `at`, or nothing when it runs past memory or `max_length`.
std::optional<std::string> read_text(const platform::Memory& memory, platform::FarPtr at, std::size_t max_length = 256);

// The entry texts of a published list; an entry whose pointer leads nowhere readable is nullopt.
std::vector<std::optional<std::string>> read_list_texts(const platform::Memory& memory, OptionList list);

}  // namespace driver
