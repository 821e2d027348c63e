// A full four-colour page through drv_sep300_4paper on B paper: 1365 x 1917 source samples printed
// as 3184 x 4471 dots, four passes, every byte through the direct port channel to a printer that
// only counts. Pages per second and bytes per second, for each halftone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/separation_page.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

const driver::ModuleImage& drv_sep300_4paper_image();

namespace {

using driver::DriverFunction;

constexpr int kSourceWidth = 1365, kSourceHeight = 1917;
constexpr int kOutputWidth = 3184, kOutputHeight = 4471;

void BM_FourColourPage(benchmark::State& state) {
  const int dither = static_cast<int>(state.range(0));
  static const std::vector<std::uint8_t> picture = bench::make_picture(kSourceWidth, kSourceHeight);
  platform::Machine machine;
  platform::CountingSink sink;
  platform::ScriptedPrinter printer(sink);
  machine.attach_parallel_port(0, platform::kLpt1Base, &printer);
  driver::LoadedModule module(machine, drv_sep300_4paper_image());
  driver::HostBlock block(machine);
  block.call(module, DriverFunction::Describe);
  bench::set_up_page(block.view(), kSourceWidth, kSourceHeight, kOutputWidth, kOutputHeight, 2, dither);
  for (auto _ : state)
    if (!bench::print_page(machine, module, block, picture)) state.SkipWithError("the job was refused");
  printer.flush();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));  // pages
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.total));
  state.counters["dots_per_page"] = 4.0 * kOutputWidth * kOutputHeight;
  state.counters["dots_per_second"] = benchmark::Counter(4.0 * kOutputWidth * kOutputHeight,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FourColourPage)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
