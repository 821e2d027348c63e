// A full four-colour page through drv_sep300_4paper on B paper: 1365 x 1917 source samples printed
// as 3184 x 4471 dots, four passes, every byte through the direct port channel to a printer that
// only counts. Pages per second and bytes per second, for each halftone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "driver_core/held_lines.h"
#include "driver_core/host_block.h"
#include "driver_core/job_runner.h"
#include "driver_core/loaded_module.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

const driver::ModuleImage& drv_sep300_4paper_image();

namespace {

using driver::DriverFunction;

constexpr int kSourceWidth = 1365, kSourceHeight = 1917;
constexpr int kOutputWidth = 3184, kOutputHeight = 4471;

// A picture with something in every plane: crossing ramps and a band of full ink.
std::vector<std::uint8_t> make_picture() {
  std::vector<std::uint8_t> lines(static_cast<std::size_t>(kSourceHeight) * 3 * kSourceWidth);
  std::uint8_t* p = lines.data();
  for (int y = 0; y < kSourceHeight; ++y)
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < kSourceWidth; ++x)
        *p++ = static_cast<std::uint8_t>(y % 400 < 40 ? 0 : (x * 255 / kSourceWidth + plane * 85 + y / 8) % 256);
  return lines;
}

void BM_FourColourPage(benchmark::State& state) {
  const int dither = static_cast<int>(state.range(0));
  static const std::vector<std::uint8_t> picture = make_picture();
  platform::Machine machine;
  platform::CountingSink sink;
  platform::ScriptedPrinter printer(sink);
  machine.attach_parallel_port(0, platform::kLpt1Base, &printer);
  driver::LoadedModule module(machine, drv_sep300_4paper_image());
  driver::HostBlock block(machine);
  driver::JobRunner runner(module, block);
  runner.describe();
  driver::DriverBlock b = block.view();
  b.color_options().set_selection(2);
  b.dither_options().set_selection(static_cast<std::int8_t>(dither));
  driver::HeldLines lines(picture, kSourceWidth, kSourceHeight);
  const driver::JobGeometry geometry{kOutputWidth, kOutputHeight, 0, 0, 8};

  for (auto _ : state)
    if (!runner.run(lines, geometry).completed) state.SkipWithError("the job was refused");
  printer.flush();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));  // pages
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.total));
  state.counters["dots_per_page"] = 4.0 * kOutputWidth * kOutputHeight;
  state.counters["dots_per_second"] = benchmark::Counter(4.0 * kOutputWidth * kOutputHeight,
                                                    benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns_per_dot_per_ink"] = benchmark::Counter(
      4.0 * kOutputWidth * kOutputHeight,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FourColourPage)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
