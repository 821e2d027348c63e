/*
 * Builds a session in dependency order: library, machine, LPT1, the caller's preparation, then the
 * loaded module and its host block. Failures to find, open or load the module, or to build the
 * board, are turned into bad_input for the user.
 */
#include "host/job/module_session.h"

#include "host/host_error.h"

namespace host {

std::string find_module_file(const std::string& name_or_path) {
  try {
    return driver::find_module(name_or_path, driver::default_module_dirs()).string();
  } catch (const driver::ModuleError& error) {
    throw bad_input(error.what());
  }
}

namespace {

driver::ModuleLibrary open_library(const std::string& name_or_path) {
  const std::string file = find_module_file(name_or_path);
  try {
    return driver::ModuleLibrary(file);
  } catch (const driver::ModuleError& error) {
    throw bad_input(error.what());
  }
}

}  // namespace

ModuleSession::ModuleSession(const std::string& name_or_path, const SessionSetup& setup)
    : keep_(setup.keep), library_(open_library(name_or_path)) {
  try {
    machine_ = std::make_unique<platform::Machine>(setup.board ? setup.board(library_.image()) : platform::BoardDescription{});
  } catch (const std::invalid_argument& error) {
    throw bad_input(std::string("the board cannot be built: ") + error.what());
  }
  // LPT1, unless a card of the board sits on its registers.
  if (!machine_->io.device_at(platform::kLpt1Base)) machine_->attach_parallel_port(0, platform::kLpt1Base, &printer_);
  // Stands outside both try blocks, so a HostError thrown here to refuse the module reaches the
  // caller unchanged.
  if (setup.prepare) setup.prepare(*machine_, library_.image());
  try {
    module_ = std::make_unique<driver::LoadedModule>(*machine_, library_.image());
    block_ = std::make_unique<driver::HostBlock>(*machine_);
  } catch (const std::runtime_error& error) {
    throw bad_input(error.what());
  }
}

ModuleSession::~ModuleSession() {
  // Block and module were both built on the machine, so they go while it and printer_ still exist.
  block_.reset();
  module_.reset();
}

}  // namespace host
