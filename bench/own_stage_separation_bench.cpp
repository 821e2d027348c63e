// The largest page of each separation module with an output stage of its own, every pass, every
// byte through its channel to a printer that only counts: drv_s5232 on B paper through the port
// registers, drv_sep300_ascii and drv_sep203_word through the polled printer BIOS. Pages per
// second for each halftone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "driver_core/host_block.h"
#include "driver_core/loaded_module.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

const driver::ModuleImage& drv_s5232_image();
const driver::ModuleImage& drv_sep300_ascii_image();
const driver::ModuleImage& drv_sep203_word_image();

namespace {

using driver::DriverFunction;

struct Page {
  const driver::ModuleImage& (*image)();
  int source_width, source_height, output_width, output_height;
  std::int8_t color;  // the most passes the module offers
};

// The page filled across and down, the source as wide as the line buffer allows.
constexpr Page kS5232{drv_s5232_image, 1365, 2051, 3000, 4508, 2};
constexpr Page kAscii{drv_sep300_ascii_image, 1180, 1644, 2360, 3288, 2};
constexpr Page kWord{drv_sep203_word_image, 780, 954, 1560, 1908, 1};

// Crossing ramps in every plane and a band of full ink.
std::vector<std::uint8_t> make_picture(const Page& p) {
  std::vector<std::uint8_t> lines(static_cast<std::size_t>(p.source_height) * 3 * p.source_width);
  std::uint8_t* at = lines.data();
  for (int y = 0; y < p.source_height; ++y)
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < p.source_width; ++x)
        *at++ = static_cast<std::uint8_t>(y % 400 < 40 ? 0 : (x * 255 / p.source_width + plane * 85 + y / 8) % 256);
  return lines;
}

void run_pages(benchmark::State& state, const Page& p) {
  const std::vector<std::uint8_t> picture = make_picture(p);
  platform::Machine machine;
  platform::CountingSink sink;
  platform::ScriptedPrinter printer(sink);
  machine.attach_parallel_port(0, platform::kLpt1Base, &printer);
  driver::LoadedModule module(machine, p.image());
  driver::HostBlock block(machine);
  block.call(module, DriverFunction::Describe);
  driver::DriverBlock b = block.view();
  b.set_source_width(static_cast<std::int16_t>(p.source_width));
  b.set_source_height(static_cast<std::int16_t>(p.source_height));
  b.set_output_width(static_cast<std::int16_t>(p.output_width));
  b.set_output_height(static_cast<std::int16_t>(p.output_height));
  b.set_x_position(0);
  b.set_y_position(0);
  b.set_bits_per_sample(8);
  b.color_options().set_selection(p.color);
  b.dither_options().set_selection(static_cast<std::int8_t>(state.range(0)));
  std::uint8_t* line_buffer = machine.memory.at(b.line_buffer());
  const std::size_t line_bytes = 3 * static_cast<std::size_t>(p.source_width);

  for (auto _ : state) {
    bool ok = block.call(module, DriverFunction::BeginJob) == 1;
    for (int pass = 0; ok && pass < b.pass_count(); ++pass) {
      ok = block.call(module, DriverFunction::NextPass) == 1;
      for (int y = 0; ok && y < p.source_height; ++y) {
        std::copy_n(picture.data() + y * line_bytes, line_bytes, line_buffer);
        ok = block.call(module, DriverFunction::PutLine) == 1;
      }
    }
    ok = ok && block.call(module, DriverFunction::EndJob) == 1;
    if (!ok) state.SkipWithError("the job was refused");
  }
  printer.flush();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));  // pages
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.total));
  state.counters["pages_per_second"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_S5232FourColourBPage(benchmark::State& state) { run_pages(state, kS5232); }
void BM_Sep300AsciiFourColourPage(benchmark::State& state) { run_pages(state, kAscii); }
void BM_Sep203WordThreeColourPage(benchmark::State& state) { run_pages(state, kWord); }

// Dither 0: the clustered screen; 1: diffusion (drv_s5232) or the random dither (the pair).
BENCHMARK(BM_S5232FourColourBPage)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sep300AsciiFourColourPage)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sep203WordThreeColourPage)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
