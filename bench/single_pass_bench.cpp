// Full pages through the single-pass modules (the banded four-ink pair in each halftone, the
// direct-port family in full colour, the dot-matrix printer in black): the module loaded into an
// emulated PC whose printer only counts bytes, a synthetic picture sent line by line as a host
// would. Reports pages per second (items) and printer bytes per second (for the direct-port
// family, through the port path).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bare_page.h"
#include "driver_core/held_lines.h"
#include "driver_core/host_block.h"
#include "driver_core/job_runner.h"
#include "driver_core/loaded_module.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

const driver::ModuleImage& drv_jx730_image();
const driver::ModuleImage& drv_paintjet_image();
const driver::ModuleImage& drv_band4g_image();
const driver::ModuleImage& drv_band4i_image();
const driver::ModuleImage& drv_contone_fs_image();
const driver::ModuleImage& drv_contone_pcl_image();
const driver::ModuleImage& drv_tek4693_image();
const driver::ModuleImage& drv_dotmatrix_image();

namespace {

using namespace driver;

struct PageJob {
  const ModuleImage& (*image)();
  int source_width, source_height, output_width, output_height;
};

constexpr PageJob kJx730Page{drv_jx730_image, 1024, 1365, 1350, 1800};       // paper entry 0
constexpr PageJob kPaintJetPage{drv_paintjet_image, 1440, 1710, 1440, 1710};  // the whole page
constexpr PageJob kBand4gPage{drv_band4g_image, 1020, 1320, 1020, 1320};      // the whole page, 1:1
constexpr PageJob kBand4iPage{drv_band4i_image, 1020, 1320, 1020, 1320};
// Each direct-port printer's whole page from a picture its line buffer takes.
constexpr PageJob kContoneFsPage{drv_contone_fs_image, 1280, 1320, 1280, 2640};   // doubled down the page
constexpr PageJob kContonePclPage{drv_contone_pcl_image, 1350, 1830, 1800, 2440};  // the printer scales
constexpr PageJob kTek4693Page{drv_tek4693_image, 1024, 1045, 1130, 1154};       // the printer scales
constexpr PageJob kDotMatrixPage{drv_dotmatrix_image, 960, 720, 960, 720};       // paper entry 0, 1:1

// Smooth ramps in each plane with some detail, so both halftones do representative work.
std::vector<std::uint8_t> picture(int width, int height) {
  std::vector<std::uint8_t> lines;
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < width; ++x)
        lines.push_back(static_cast<std::uint8_t>(
            (plane == 0 ? x * 255 / width : plane == 1 ? y * 255 / height : (x + y) * 255 / (width + height)) ^
            ((x / 16 + y / 16) % 2 ? 0x20 : 0)));
  return lines;
}

void full_page(benchmark::State& state, const PageJob& page, std::int8_t dither, std::int8_t color) {
  platform::Machine machine;
  platform::CountingSink sink;
  platform::ScriptedPrinter printer(sink);
  machine.attach_parallel_port(0, platform::kLpt1Base, &printer);
  LoadedModule module(machine, page.image());
  HostBlock block(machine);
  block.fill(0);
  JobRunner runner(module, block);
  runner.describe();
  DriverBlock b = block.view();
  b.dither_options().set_selection(dither);
  b.color_options().set_selection(color);
  const auto samples = picture(page.source_width, page.source_height);
  HeldLines lines(samples, page.source_width, page.source_height);
  const JobGeometry geometry{page.output_width, page.output_height, 0, 0, 8};

  for (auto _ : state)
    if (!runner.run(lines, geometry).completed) state.SkipWithError("the job was refused");
  printer.flush();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.total));
  state.counters["printer_bytes_per_page"] =
      static_cast<double>(sink.total) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// The bare floor of the drv_jx730 page: the same picture replicated and diffused in plain C++,
// three planes a line and as many bytes as the module sends (the four inks' data and headers).
void BM_FloorReplicateAndDiffuse(benchmark::State& state) {
  const PageJob& page = kJx730Page;
  const auto samples = picture(page.source_width, page.source_height);
  bench_support::BarePrinter bare({page.source_width, page.source_height, page.output_width, page.output_height, 1,
                                   (page.output_width + 7) / 8 / 3 + 6});
  platform::CountingSink sink;
  for (auto _ : state) bare.print(samples, sink);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.total));
  state.counters["printer_bytes_per_page"] =
      static_cast<double>(sink.total) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_FloorReplicateAndDiffuse)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(full_page, jx730_colour_newsprint, kJx730Page, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, jx730_colour_diffusion, kJx730Page, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, paintjet_colour_newsprint, kPaintJetPage, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, paintjet_colour_diffusion, kPaintJetPage, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, band4g_newsprint, kBand4gPage, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, band4g_random, kBand4gPage, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, band4i_newsprint, kBand4iPage, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, band4i_random, kBand4iPage, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, contone_fs_colour, kContoneFsPage, 0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, contone_pcl_colour, kContonePclPage, 0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, tek4693_4_colour, kTek4693Page, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(full_page, dotmatrix_black, kDotMatrixPage, 0, 0)->Unit(benchmark::kMillisecond);

}  // namespace
