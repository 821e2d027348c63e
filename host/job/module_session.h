#pragma once
// One module loaded into its own emulated PC, with a host block and a printer on LPT1 whose
// bytes go to a sink of the host's choosing. Modules on the printer BIOS and modules that drive
// the port registers both reach that printer.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver_core/host_block.h"
#include "driver_core/job_runner.h"
#include "driver_core/loaded_module.h"
#include "driver_core/module_library.h"
#include "platform/byte_sink.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

namespace host {

// What a session's machine is built from beside its LPT1 printer: the board the module's printer
// needs, and what runs on the machine before the module is loaded (a resident driver). Either may
// throw HostError to refuse the module.
struct SessionSetup {
  std::function<platform::BoardDescription(const driver::ModuleImage&)> board;
  std::function<void(platform::Machine&, const driver::ModuleImage&)> prepare;
  // What the machine refers to beyond it (files drive C: reads from memory), kept as long as the
  // session's machine.
  std::shared_ptr<const void> keep;
};

class ModuleSession {
 public:
  // Finds the module (a name in the module directories, or a path) and loads it. Throws
  // HostError (bad input) when it cannot.
  explicit ModuleSession(const std::string& name_or_path, const SessionSetup& setup = {});
  ~ModuleSession();
  ModuleSession(const ModuleSession&) = delete;
  ModuleSession& operator=(const ModuleSession&) = delete;

  const driver::ModuleImage& image() const { return library_.image(); }
  const std::string name() const { return image().name; }
  std::string file() const { return library_.file().string(); }
  platform::Machine& machine() { return *machine_; }
  driver::DriverBlock block() { return block_->view(); }
  driver::HostBlock& host_block() { return *block_; }
  // The block's bytes as they are, and the block put back to such bytes: a further job on the
  // same module starts from the choices the first one started from.
  std::vector<std::uint8_t> save_block() {
    const std::uint8_t* bytes = block_->bytes();
    return {bytes, bytes + driver::block_size(image().form)};
  }
  void restore_block(const std::vector<std::uint8_t>& saved) { std::copy(saved.begin(), saved.end(), block_->bytes()); }

  // Calls the module's entry with the host block.
  std::int16_t call(driver::DriverFunction function) { return block_->call(*module_, function); }
  // The job loop over this module and block.
  driver::JobRunner runner() { return {*module_, *block_}; }

  // Where the printer's bytes go from now on (nullptr: nowhere), the interface card's too where
  // the board has one. Flushes what they held first.
  void set_printer_sink(platform::ByteSink* sink) {
    printer_.set_sink(sink);
    if (platform::cards::InterfaceCard* card = machine_->interface_card()) card->set_sink(sink);
  }
  // Puts a real printer behind LPT1 in place of the virtual one (nullptr: the virtual one again).
  void attach_printer(platform::PrinterDevice* printer) {
    if (platform::ParallelPort* port = machine_->parallel_port(0)) port->attach(printer ? printer : &printer_);
  }
  void flush_printer() {
    printer_.flush();
    if (platform::cards::InterfaceCard* card = machine_->interface_card()) card->flush();
  }

 private:
  std::shared_ptr<const void> keep_;  // first: outlives the machine
  driver::ModuleLibrary library_;
  std::unique_ptr<platform::Machine> machine_;
  platform::ScriptedPrinter printer_;
  std::unique_ptr<driver::LoadedModule> module_;
  std::unique_ptr<driver::HostBlock> block_;
};

// The module file a name or path stands for; throws HostError (bad input).
std::string find_module_file(const std::string& name_or_path);

}  // namespace host
