// The entry of every module, driven by a script of calls, block writes, lines, Esc presses and
// busy spells (entry_script.h). Whatever the script does, every call returns 1 or 0, the module
// writes nothing of the machine's memory outside its own data segment and the host's block, and
// it never reads its own state as a value its type cannot hold; the
// sanitizers watch the module's own code. At exit the number of entry calls made per module is
// printed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "entry_script.h"
#include "fuzz_modules.h"
#include "fuzz_pc.h"

namespace {

using driver::DriverBlock;

// Kept past the static destructors: the report runs at exit.
std::vector<unsigned long long>& call_counts() {
  static auto* counts = new std::vector<unsigned long long>(fuzz::modules().size());
  return *counts;
}

void report_calls() {
  for (std::size_t i = 0; i < fuzz::modules().size(); ++i)
    std::fprintf(stderr, "entry calls: %s %llu\n", fuzz::modules()[i].name, call_counts()[i]);
}

void write_geometry(DriverBlock b, fuzz::ScriptReader& script) {
  const int source_width = 1 + script.word() % 1440, source_height = 1 + script.byte() % 64;
  const int across = 1 + script.byte() % 8, down = 1 + script.byte() % 8;  // half size to four times
  b.set_source_width(static_cast<std::int16_t>(source_width));
  b.set_source_height(static_cast<std::int16_t>(source_height));
  b.set_output_width(static_cast<std::int16_t>((source_width * across + 1) / 2));
  b.set_output_height(static_cast<std::int16_t>((source_height * down + 1) / 2));
  b.set_bits_per_sample(static_cast<std::int16_t>(1 + script.byte() % 8));
  const std::uint8_t position = script.byte();
  b.set_x_position(position & 1 ? driver::position_default : static_cast<std::int16_t>(position * 4));
  b.set_y_position(position & 2 ? driver::position_default : static_cast<std::int16_t>(position * 2));
}

void write_selections(DriverBlock b, fuzz::ScriptReader& script) {
  b.dither_options().set_selection(static_cast<std::int8_t>(script.byte()));
  b.color_options().set_selection(static_cast<std::int8_t>(script.byte()));
  b.paper_sizes().set_selection(static_cast<std::int8_t>(script.byte()));
  b.black_level().set_value(static_cast<std::int8_t>(script.byte()));
  b.contrast().set_value(static_cast<std::int8_t>(script.byte()));
  b.brightness().set_value(static_cast<std::int8_t>(script.byte()));
}

// The host writes a line into the buffer the module published at its last Describe, as far as
// that buffer goes (a host never trusts a pointer in the block it may have scribbled on itself).
void write_line(driver::LoadedModule& module, std::optional<platform::FarPtr> published, DriverBlock b, std::uint32_t seed) {
  if (!published || published->segment != module.segment()) return;
  const std::uint32_t buffer = 3u * module.image().line_buffer_samples;
  if (published->offset >= module.image().data_size || buffer > module.image().data_size - published->offset) return;
  const std::uint32_t length = std::min<std::uint32_t>(buffer, 3u * static_cast<std::uint16_t>(b.source_width()));
  std::uint8_t* at = module.data() + published->offset;
  for (std::uint32_t i = 0; i < length; ++i) {
    seed = seed * 1103515245u + 12345u;
    at[i] = static_cast<std::uint8_t>(seed >> 16);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool reporting = (std::atexit(report_calls), true);
  (void)reporting;
  if (size == 0) return 0;
  fuzz::ScriptReader script({data, size});
  const std::size_t index = script.byte() % fuzz::modules().size();
  const fuzz::FuzzModule& chosen = fuzz::modules()[index];

  platform::CountingSink sink;
  fuzz::FuzzPc pc(chosen.image(), sink);
  platform::Machine& machine = pc.machine;
  driver::LoadedModule& module = pc.module;
  driver::HostBlock& block = pc.block;
  const std::uint32_t segment_start = platform::FarPtr{0, module.segment()}.linear();
  const std::uint32_t segment_end = segment_start + module.image().data_size;
  const std::uint32_t block_start = block.address().linear();
  const std::uint32_t block_end = block_start + driver::kMaxBlockSize;
  const std::vector<std::uint8_t> before(machine.memory.data(), machine.memory.data() + platform::Memory::kSize);

  unsigned long long& calls = call_counts()[index];
  std::optional<platform::FarPtr> line_buffer;
  while (!script.done()) {
    const std::uint8_t op = script.byte();
    const auto step = static_cast<fuzz::Step>(op & 7);
    if ((op & 7) <= 2) {
      std::uint16_t code = (op >> 3) & 7;
      if (code == 7) code = script.word();
      if (code == 2) write_line(module, line_buffer, block.view(), static_cast<std::uint32_t>(calls));
      block.view().set_function_code(code);
      const std::int16_t result = module.call(block.address());
      if (code == 0 && result == 1 && module.image().line_buffer_samples > 0) line_buffer = block.view().line_buffer();
      ++calls;
      if (result != 0 && result != 1) {
        std::fprintf(stderr, "%s: code %u returned %d\n", chosen.name, code, result);
        std::abort();
      }
      continue;
    }
    switch (step) {
      case fuzz::Step::poke: {
        const std::uint8_t offset = script.byte() % driver::kMaxBlockSize, count = 1 + script.byte() % 4;
        for (int i = 0; i < count && offset + i < static_cast<int>(driver::kMaxBlockSize); ++i)
          block.bytes()[offset + i] = script.byte();
        break;
      }
      case fuzz::Step::geometry: write_geometry(block.view(), script); break;
      case fuzz::Step::escape: machine.keyboard.press(platform::kEsc, 0x01); break;
      case fuzz::Step::busy: pc.printer.busy_for(std::uint64_t{script.byte()} * 8); break;
      case fuzz::Step::selections: write_selections(block.view(), script); break;
      default: break;
    }
  }

  // The segment and the block do not overlap: compare the three stretches around them.
  std::uint32_t first_start = segment_start, first_end = segment_end, second_start = block_start, second_end = block_end;
  if (block_start < segment_start) {
    std::swap(first_start, second_start);
    std::swap(first_end, second_end);
  }
  const std::uint8_t* now = machine.memory.data();
  auto unchanged = [&](std::uint32_t from, std::uint32_t to) {
    return from >= to || std::memcmp(now + from, before.data() + from, to - from) == 0;
  };
  if (!unchanged(0, first_start) || !unchanged(first_end, second_start) || !unchanged(second_end, platform::Memory::kSize)) {
    std::fprintf(stderr, "%s: memory outside its segment and the block changed\n", chosen.name);
    std::abort();
  }
  return 0;
}
