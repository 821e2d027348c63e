#pragma once
// Whole pages through a separation module, in process: every pass of every source line, every
// byte through the module's channel to a printer on LPT1 that only counts. Items are pages; bytes
// are what the printer took.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver_core/held_lines.h"
#include "driver_core/host_block.h"
#include "driver_core/job_runner.h"
#include "driver_core/loaded_module.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

namespace bench_support {

struct PageJob {
  int source_width, source_height, output_width, output_height;
  std::int8_t color;  // colour selection
};

// Crossing ramps in every plane and a band of full ink.
inline std::vector<std::uint8_t> crossing_ramps(const PageJob& p) {
  std::vector<std::uint8_t> lines(static_cast<std::size_t>(p.source_height) * 3 * p.source_width);
  std::uint8_t* at = lines.data();
  for (int y = 0; y < p.source_height; ++y)
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < p.source_width; ++x)
        *at++ = static_cast<std::uint8_t>(y % 400 < 40 ? 0 : (x * 255 / p.source_width + plane * 85 + y / 8) % 256);
  return lines;
}

// Prints `picture` (the job's source lines, three planes each) once per iteration with the
// dither selection state.range(0).
inline void print_pages(benchmark::State& state, const driver::ModuleImage& image, const PageJob& p,
                        const std::vector<std::uint8_t>& picture) {
  platform::Machine machine;
  platform::CountingSink sink;
  platform::ScriptedPrinter printer(sink);
  machine.attach_parallel_port(0, platform::kLpt1Base, &printer);
  driver::LoadedModule module(machine, image);
  driver::HostBlock block(machine);
  driver::JobRunner runner(module, block);
  runner.describe();
  driver::DriverBlock b = block.view();
  b.color_options().set_selection(p.color);
  b.dither_options().set_selection(static_cast<std::int8_t>(state.range(0)));
  driver::HeldLines lines(picture, p.source_width, p.source_height);
  const driver::JobGeometry geometry{p.output_width, p.output_height, 0, 0, 8};

  for (auto _ : state)
    if (!runner.run(lines, geometry).completed) state.SkipWithError("the job was refused");
  printer.flush();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));  // pages
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.total));
}

}  // namespace bench_support
