#pragma once
// A full page through a module, as the page benchmarks run it: the module loaded into an emulated
// PC whose printer only counts bytes, a picture sent line by line as a host would (NextPass
// before the lines). Reports pages per second (items) and printer bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver_core/host_block.h"
#include "driver_core/loaded_module.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

namespace bench_support {

struct PageJob {
  const driver::ModuleImage& (*image)();
  int source_width, source_height, output_width, output_height;
};

using Picture = std::vector<std::vector<std::uint8_t>>;

inline void run_full_page(benchmark::State& state, const PageJob& page, const Picture& lines, std::int8_t dither,
                          std::int8_t color) {
  using namespace driver;
  platform::Machine machine;
  platform::CountingSink sink;
  platform::ScriptedPrinter printer(sink);
  machine.attach_parallel_port(0, platform::kLpt1Base, &printer);
  LoadedModule module(machine, page.image());
  HostBlock block(machine);
  block.fill(0);
  block.call(module, DriverFunction::Describe);
  DriverBlock b = block.view();
  b.set_source_width(static_cast<std::int16_t>(page.source_width));
  b.set_source_height(static_cast<std::int16_t>(page.source_height));
  b.set_output_width(static_cast<std::int16_t>(page.output_width));
  b.set_output_height(static_cast<std::int16_t>(page.output_height));
  b.set_bits_per_sample(8);
  b.dither_options().set_selection(dither);
  b.color_options().set_selection(color);
  std::uint8_t* line_buffer = machine.memory.at(b.line_buffer());

  for (auto _ : state) {
    if (block.call(module, DriverFunction::BeginJob) != 1) state.SkipWithError("BeginJob refused");
    block.call(module, DriverFunction::NextPass);
    for (const auto& line : lines) {
      std::copy(line.begin(), line.end(), line_buffer);
      if (block.call(module, DriverFunction::PutLine) != 1) state.SkipWithError("PutLine failed");
    }
    block.call(module, DriverFunction::EndJob);
  }
  printer.flush();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.total));
  state.counters["printer_bytes_per_page"] =
      static_cast<double>(sink.total) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

}  // namespace bench_support
