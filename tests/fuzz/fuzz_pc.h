#pragma once
// One module loaded into a machine of its own, with a host block and a printer on LPT1 whose
// bytes go to `sink`: what every fuzzer and the seed writer run a module in.
#include "driver_core/host_block.h"
#include "driver_core/loaded_module.h"
#include "platform/byte_sink.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

namespace fuzz {

struct FuzzPc {
  FuzzPc(const driver::ModuleImage& image, platform::ByteSink& sink) : printer(sink), module(attached(), image), block(machine) {}

  platform::Machine machine;
  platform::ScriptedPrinter printer;
  driver::LoadedModule module;
  driver::HostBlock block;

 private:
  platform::Machine& attached() {
    machine.attach_parallel_port(0, platform::kLpt1Base, &printer);
    return machine;
  }
};

}  // namespace fuzz
