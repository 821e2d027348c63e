// A full four-colour page through drv_sep300_4paper on B paper: 1365 x 1917 source samples printed
// as 3184 x 4471 dots, four passes, every byte through the direct port channel to a printer that
// only counts. Pages per second and bytes per second, for each halftone.
#include <benchmark/benchmark.h>

#include "bench/bare_page.h"
#include "bench/separation_pages.h"

const driver::ModuleImage& drv_sep300_4paper_image();

namespace {

constexpr bench_support::PageJob kBPage{1365, 1917, 3184, 4471, 2};

void BM_FourColourPage(benchmark::State& state) {
  static const std::vector<std::uint8_t> picture = bench_support::crossing_ramps(kBPage);
  bench_support::print_pages(state, drv_sep300_4paper_image(), kBPage, picture);
  const double dots = 4.0 * kBPage.output_width * kBPage.output_height;
  state.counters["dots_per_page"] = dots;
  state.counters["dots_per_second"] = benchmark::Counter(dots, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns_per_dot_per_ink"] =
      benchmark::Counter(dots, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FourColourPage)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare floor of the same page: four passes of one plane each, replicated and diffused in plain
// C++, with the line header and padding of the module's lines stored as zeros.
void BM_FloorReplicateAndDiffuse(benchmark::State& state) {
  static const std::vector<std::uint8_t> picture = bench_support::crossing_ramps(kBPage);
  bench_support::BarePrinter bare({kBPage.source_width, kBPage.source_height, kBPage.output_width,
                                   kBPage.output_height, 4, 6});
  platform::CountingSink sink;
  for (auto _ : state) bare.print(picture, sink);
  const double dots = 4.0 * kBPage.output_width * kBPage.output_height;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.total));
  state.counters["ns_per_dot_per_ink"] =
      benchmark::Counter(dots, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FloorReplicateAndDiffuse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
