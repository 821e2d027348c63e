// The largest page of each separation module with stages of its own, every pass, every byte
// through its channel to a printer that only counts: drv_s5232 on B paper through the port
// registers, drv_sep300_ascii and drv_sep203_word through the polled printer BIOS. Pages per
// second for each halftone (0: the clustered screen; 1: diffusion on drv_s5232, the random dither
// on the pair).
#include <benchmark/benchmark.h>

#include "bench/separation_pages.h"

const driver::ModuleImage& drv_s5232_image();
const driver::ModuleImage& drv_sep300_ascii_image();
const driver::ModuleImage& drv_sep203_word_image();

namespace {

using bench_support::PageJob;

// The page filled across and down, the source as wide as the line buffer allows; the most passes
// each module offers.
constexpr PageJob kS5232BPage{1365, 2051, 3000, 4508, 2};
constexpr PageJob kAsciiPage{1180, 1644, 2360, 3288, 2};
constexpr PageJob kWordPage{780, 954, 1560, 1908, 1};

void run(benchmark::State& state, const driver::ModuleImage& image, const PageJob& p) {
  const std::vector<std::uint8_t> picture = bench_support::crossing_ramps(p);
  bench_support::print_pages(state, image, p, picture);
  state.counters["pages_per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_S5232FourColourBPage(benchmark::State& state) { run(state, drv_s5232_image(), kS5232BPage); }
void BM_Sep300AsciiFourColourPage(benchmark::State& state) { run(state, drv_sep300_ascii_image(), kAsciiPage); }
void BM_Sep203WordThreeColourPage(benchmark::State& state) { run(state, drv_sep203_word_image(), kWordPage); }

BENCHMARK(BM_S5232FourColourBPage)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sep300AsciiFourColourPage)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sep203WordThreeColourPage)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
