// A full four-colour page through drv_orvane on paper entry 1 with diffusion: 1365 x 1894 source
// samples printed as 3200 x 4440 dots, four passes, orvport resident and every raster line one DMA
// block into a card that only counts. Pages per second, with what each raster line costs in
// printer-BIOS calls and card interrupts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/separation_pages.h"
#include "driver_core/held_lines.h"
#include "driver_core/job_runner.h"
#include "platform/cards/card_settings.h"
#include "platform/machine.h"
#include "tools/orvport/orvport.h"

const driver::ModuleImage& drv_orvane_image();

namespace {

constexpr bench_support::PageJob kPage{1365, 1894, 3200, 4440, 2};  // four colours

// Drive C: holding the record for printer 0 at 2A8h, interrupt 10, DMA channel 5.
std::string make_drive_c() {
  const auto dir = std::filesystem::temp_directory_path() / ("orvane_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "orvane");
  const platform::cards::CardConfig c = platform::cards::dialogue_record(0, 0x2A8, 10, 5);
  std::ofstream(dir / "orvane" / "orvtmp.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(c.bytes().data()), platform::cards::CardConfig::kSize);
  return dir.string();
}

void BM_FourColourPageOnTheCard(benchmark::State& state) {
  static const std::vector<std::uint8_t> picture = bench_support::crossing_ramps(kPage);
  const std::string drive_c = make_drive_c();
  platform::CountingSink sink;
  platform::Machine machine(tools::orvport::card_board(drive_c, tools::orvport::find_config(drive_c), &sink));
  if (!tools::orvport::install(machine).resident) return state.SkipWithError("orvport did not install");
  // Counts the printer-BIOS calls on their way to orvport.
  std::uint64_t bios_calls = 0;
  const platform::FarPtr orvport = machine.interrupts.vector(0x17);
  machine.interrupts.set_vector(0x17, machine.interrupts.install_native(
                                          [&](platform::Regs& r) {
                                            ++bios_calls;
                                            machine.interrupts.call_far(orvport, r);
                                          },
                                          "call counter"));
  driver::LoadedModule module(machine, drv_orvane_image());
  driver::HostBlock block(machine);
  driver::JobRunner runner(module, block);
  runner.describe();
  block.view().color_options().set_selection(kPage.color);
  block.view().dither_options().set_selection(1);  // diffusion
  driver::HeldLines source(picture, kPage.source_width, kPage.source_height);
  const driver::JobGeometry geometry{kPage.output_width, kPage.output_height, 0, 0, 8};
  platform::cards::InterfaceCard& card = *machine.interface_card();
  for (auto _ : state)
    if (!runner.run(source, geometry).completed) state.SkipWithError("the job was refused");
  card.flush();
  std::filesystem::remove_all(drive_c);
  const double lines = static_cast<double>(card.blocks_received);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));  // pages
  state.SetBytesProcessed(static_cast<std::int64_t>(sink.total));
  state.counters["blocks_per_page"] = lines / static_cast<double>(state.iterations());
  // Per raster line: the block itself and the wait for the one before; the page headers add a few.
  state.counters["bios_calls_per_block"] = static_cast<double>(bios_calls) / lines;
  state.counters["card_interrupts_per_block"] = static_cast<double>(card.interrupts_raised) / lines;
}
BENCHMARK(BM_FourColourPageOnTheCard)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
