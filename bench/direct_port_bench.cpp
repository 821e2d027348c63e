// Full pages through the direct-port modules: the module loaded into an emulated PC whose printer
// only counts bytes, a synthetic picture sent line by line as a host would. Reports pages per
// second (items) and printer bytes per second through the port path (bursts and guarded sends).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/full_page.h"

const driver::ModuleImage& drv_contone_fs_image();
const driver::ModuleImage& drv_contone_pcl_image();
const driver::ModuleImage& drv_tek4693_image();

namespace {

using namespace driver;

struct PageJob {
  const ModuleImage& (*image)();
  int source_width, source_height, output_width, output_height;
  std::int8_t color;
};

// Each printer's whole page from a picture its line buffer takes.
constexpr PageJob kContoneFsPage{drv_contone_fs_image, 1280, 1320, 1280, 2640, 1};   // doubled down the page
constexpr PageJob kContonePclPage{drv_contone_pcl_image, 1350, 1830, 1800, 2440, 1};  // the printer scales
constexpr PageJob kTek4693Page{drv_tek4693_image, 1024, 1045, 1130, 1154, 2};       // the printer scales

std::vector<std::vector<std::uint8_t>> picture(int width, int height) {
  std::vector<std::vector<std::uint8_t>> lines(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < width; ++x)
        lines[static_cast<std::size_t>(y)].push_back(
            static_cast<std::uint8_t>(plane == 0 ? x * 255 / width : plane == 1 ? y * 255 / height : (x + y) * 255 / (width + height)));
  return lines;
}

void full_page(benchmark::State& state, const PageJob& page) {
  bench_support::run_full_page(state, {page.image, page.source_width, page.source_height, page.output_width, page.output_height},
                               picture(page.source_width, page.source_height), 0, page.color);
}

BENCHMARK_CAPTURE(full_page, contone_fs_colour, kContoneFsPage)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, contone_pcl_colour, kContonePclPage)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, tek4693_4_colour, kTek4693Page)->Unit(benchmark::kMillisecond);

}  // namespace
