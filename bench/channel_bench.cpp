// Cost of one printer byte through the channels of the emulated PC, to a ready printer that only
// counts: the BIOS channel (a keyboard check, a status request and a print request, each through
// the interrupt vector table) and the direct port channel (a status read, a data write and two
// control writes). The floor is the same bytes stored into a buffer of the size the printer
// holds, with nothing emulated.
#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <new>

#include "driver_core/channels/bios_channel.h"
#include "driver_core/channels/port_channel.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

namespace {

struct BenchPc {
  BenchPc() {
    machine.attach_parallel_port(0, platform::kLpt1Base, &printer);
    const std::uint16_t segment = machine.allocate_segment(sizeof(driver::ModuleFrame));
    ::new (machine.memory.at(platform::FarPtr{0, segment})) driver::ModuleFrame();
    env.emplace(machine, segment, driver::BlockForm::Current);
  }
  platform::Machine machine;
  platform::CountingSink sink;
  platform::ScriptedPrinter printer{sink};
  std::optional<driver::ModuleEnv> env;
};

void finish(benchmark::State& state, BenchPc& pc) {
  pc.printer.flush();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["ns_per_byte"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BiosChannelByte(benchmark::State& state) {
  BenchPc pc;
  std::uint8_t b = 0;
  for (auto _ : state) benchmark::DoNotOptimize(driver::printer_put_byte(*pc.env, b++));
  finish(state, pc);
}
BENCHMARK(BM_BiosChannelByte);

void BM_PortChannelByte(benchmark::State& state) {
  BenchPc pc;
  driver::PortChannelState channel{};
  driver::set_up_ports(channel, pc.machine.memory);
  const driver::PortChannel<driver::Readiness::status_register, 16> put{driver::port_access(pc.machine, channel),
                                                                        channel};
  std::uint8_t b = 0;
  for (auto _ : state) benchmark::DoNotOptimize(put(b++));
  finish(state, pc);
}
BENCHMARK(BM_PortChannelByte);

// The floor: each byte stored into a printer-sized buffer handed on when full.
void BM_FloorStoreByte(benchmark::State& state) {
  BenchPc pc;
  std::array<std::uint8_t, 16384> buffer;
  std::size_t fill = 0;
  std::uint8_t b = 0;
  for (auto _ : state) {
    buffer[fill++] = b++;
    if (fill == buffer.size()) {
      pc.sink.write(buffer.data(), fill);
      benchmark::ClobberMemory();
      fill = 0;
    }
  }
  finish(state, pc);
}
BENCHMARK(BM_FloorStoreByte);

}  // namespace
