/*
 * Keeps one driver block in a machine segment for as long as the object lives, and turns the far
 * pointers a module leaves in it into host strings. Addresses are checked against the machine's
 * memory before each text or pointer read.
 */
#include "driver_core/host_block.h"

#include <cstring>
#include <stdexcept>

namespace driver {

HostBlock::HostBlock(platform::Machine& machine) : machine_(machine), segment_(machine.allocate_segment(kMaxBlockSize)) {
  if (segment_ == 0) throw std::runtime_error("no memory left for the driver block");
  fill(0);
}

HostBlock::~HostBlock() { machine_.free_segment(segment_); }

void HostBlock::fill(std::uint8_t value) { std::memset(bytes(), value, kMaxBlockSize); }

std::int16_t HostBlock::call(LoadedModule& module, DriverFunction function) {
  view().set_function_code(static_cast<std::uint16_t>(function));
  return module.call(address());
}

std::optional<std::string> read_text(const platform::Memory& memory, platform::FarPtr at, std::size_t max_length) {
  std::string text;
  // The inclusive bound leaves one step for the NUL: with max_length 3, "abc" returns at i = 3,
  // while a fourth character gives nullopt.
  for (std::uint32_t i = 0; i <= max_length; ++i) {
    const std::uint32_t linear = at.linear() + i;
    if (linear >= platform::Memory::kSize) return std::nullopt;
    const std::uint8_t c = memory.read8(linear);
    if (c == 0) return text;
    text.push_back(static_cast<char>(c));
  }
  return std::nullopt;
}

std::vector<std::optional<std::string>> read_list_texts(const platform::Memory& memory, OptionList list) {
  std::vector<std::optional<std::string>> texts;
  const platform::FarPtr array = list.strings();
  for (std::uint32_t i = 0; i < list.count(); ++i) {
    const std::uint32_t slot = array.linear() + 4 * i;
    if (!platform::Memory::fits(slot, 4)) {
      // An unreadable slot still takes a place, so that text i stays matched to entry i of the
      // list.
      texts.emplace_back();
      continue;
    }
    texts.push_back(read_text(memory, memory.read_far(slot)));
  }
  return texts;
}

}  // namespace driver
