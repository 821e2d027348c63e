// Cost of one printer byte through the BIOS channel of the emulated PC: a keyboard check, a status
// request and a print request, each through the interrupt vector table, to a printer that counts.
#include <benchmark/benchmark.h>

#include <new>

#include "driver_core/channels/bios_channel.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

namespace {

void BM_PrinterPutByte(benchmark::State& state) {
  platform::Machine machine;
  platform::CountingSink sink;
  platform::ScriptedPrinter printer(sink);
  machine.attach_parallel_port(0, platform::kLpt1Base, &printer);
  const std::uint16_t segment = machine.allocate_segment(sizeof(driver::ModuleFrame));
  ::new (machine.memory.at(platform::FarPtr{0, segment})) driver::ModuleFrame();
  driver::ModuleEnv env(machine, segment, driver::BlockForm::Current);
  std::uint8_t b = 0;
  for (auto _ : state) benchmark::DoNotOptimize(driver::printer_put_byte(env, b++));
  printer.flush();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PrinterPutByte);

}  // namespace
