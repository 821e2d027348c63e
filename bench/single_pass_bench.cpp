// Full pages through the single-pass modules: the module loaded into an emulated PC whose printer
// only counts bytes, a synthetic picture sent line by line as a host would. Reports pages per
// second (items) and printer bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/full_page.h"

const driver::ModuleImage& drv_jx730_image();
const driver::ModuleImage& drv_paintjet_image();

namespace {

using namespace driver;

using bench_support::PageJob;

constexpr PageJob kJx730Page{drv_jx730_image, 1024, 1365, 1350, 1800};       // paper entry 0
constexpr PageJob kPaintJetPage{drv_paintjet_image, 1440, 1710, 1440, 1710};  // the whole page

// Smooth ramps in each plane with some detail, so both halftones do representative work.
std::vector<std::vector<std::uint8_t>> picture(int width, int height) {
  std::vector<std::vector<std::uint8_t>> lines(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < width; ++x)
        lines[static_cast<std::size_t>(y)].push_back(static_cast<std::uint8_t>(
            (plane == 0 ? x * 255 / width : plane == 1 ? y * 255 / height : (x + y) * 255 / (width + height)) ^
            ((x / 16 + y / 16) % 2 ? 0x20 : 0)));
  return lines;
}

void full_page(benchmark::State& state, const PageJob& page, std::int8_t dither, std::int8_t color) {
  bench_support::run_full_page(state, page, picture(page.source_width, page.source_height), dither, color);
}

BENCHMARK_CAPTURE(full_page, jx730_colour_newsprint, kJx730Page, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, jx730_colour_diffusion, kJx730Page, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, paintjet_colour_newsprint, kPaintJetPage, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, paintjet_colour_diffusion, kPaintJetPage, 1, 0)->Unit(benchmark::kMillisecond);

}  // namespace
