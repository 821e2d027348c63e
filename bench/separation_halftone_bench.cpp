// The separation dot generators on their own: one B-size raster line of drv_sep300_4paper (1365
// ink values walked out to 3184 dots) decided again and again, every byte added to a sum.
// Reports nanoseconds per dot of one ink. The floor walks the same dots and packs a plain
// threshold of each value, the least any halftone of the line can cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driver_core/pipeline/screen_patterns.h"
#include "drivers/separation/dot_generators.h"

namespace {

using namespace separation;

constexpr int kSourceWidth = 1365, kOutputWidth = 3184;
constexpr std::size_t kRowBytes = 3392 + 8;

struct Line {
  Line() : values(kSourceWidth), dot_source(kOutputWidth) {
    const std::uint16_t x_step = static_cast<std::uint16_t>((1u << 15) * kSourceWidth / kOutputWidth);
    const std::uint16_t x_limit = static_cast<std::uint16_t>(x_step * kOutputWidth / kSourceWidth);
    dots = static_cast<std::uint16_t>(walk_across(x_step, x_limit, kSourceWidth, kOutputWidth, dot_source.data()));
  }
  LineWalk walk() const { return {values.data(), dot_source.data(), dots}; }
  // The benchmark loop may not assume the line stays as it is.
  void escape() {
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(dot_source.data());
  }
  std::vector<std::uint8_t> values;
  std::vector<std::uint16_t> dot_source;
  std::uint16_t dots = 0;
};

// Ramps with a band of full ink, as the page benchmark prints.
Line ramp_line(int maximum) {
  Line line;
  for (int x = 0; x < kSourceWidth; ++x)
    line.values[static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(x < 60 ? maximum : (x * (maximum + 1) / kSourceWidth) % (maximum + 1));
  return line;
}

// Keeps a sum of the bytes, so that none of them can be left out.
struct SumBytes {
  unsigned* sum;
  std::int16_t operator()(std::uint8_t b) const {
    *sum += b;
    return 1;
  }
};

void finish(benchmark::State& state, const Line& line) {
  state.counters["ns_per_dot"] = benchmark::Counter(static_cast<double>(state.iterations()) * line.dots,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DiffusionLine(benchmark::State& state) {
  Line line = ramp_line(255);
  auto rows = std::make_unique<ErrorRows<kRowBytes>>();
  line.escape();
  unsigned sum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(diffusion_sender<BitOrder::msb_first>(line.walk(), *rows, SumBytes{&sum}));
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  finish(state, line);
}
BENCHMARK(BM_DiffusionLine);

void BM_NewsprintLine(benchmark::State& state) {
  Line line = ramp_line(kScreenValueMax);
  ScreenPhase phase{2, 1};
  line.escape();
  unsigned sum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        screen_sender<BitOrder::msb_first>(line.walk(), driver::ScreenPatterns.data(), phase, SumBytes{&sum}));
    phase.row = static_cast<std::uint8_t>(phase.row == 5 ? 0 : phase.row + 1);
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  finish(state, line);
}
BENCHMARK(BM_NewsprintLine);

// The floor: the same walk, each dot a plain threshold of its value.
void BM_FloorThresholdLine(benchmark::State& state) {
  Line line = ramp_line(255);
  line.escape();
  unsigned sum = 0;
  const SumBytes put{&sum};
  for (auto _ : state) {
    const std::uint8_t* values = line.values.data();
    const std::uint16_t* src = line.dot_source.data();
    for (std::uint32_t k = line.dots / 8; k > 0; --k, src += 8) {
      unsigned byte = 0;
      for (unsigned j = 0; j < 8; ++j) byte = (byte << 1) | (values[src[j]] >= 128);
      put(static_cast<std::uint8_t>(byte));
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  finish(state, line);
}
BENCHMARK(BM_FloorThresholdLine);

}  // namespace
