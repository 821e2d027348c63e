#include "host/job/card_session.h"

#include <fmt/format.h>

#include "host/host_error.h"
#include "tools/orvcfg/orvcfg.h"
#include "tools/orvport/orvport.h"

namespace host {

namespace {
// The first line of what a DOS program wrote, without its line end.
std::string first_line(const std::string& text) {
  const std::size_t end = text.find_first_of("\r\n");
  return text.substr(0, end);
}
}  // namespace

bool prints_through_card(const driver::ModuleImage& image) { return image.board == driver::ModuleImage::Board::interface_card; }

bool prints_through_card(const std::string& module) {
  try {
    return prints_through_card(driver::ModuleLibrary(find_module_file(module)).image());
  } catch (const std::exception&) {
    return false;
  }
}

SessionSetup card_session_setup(const std::optional<std::string>& drive_c) {
  SessionSetup setup;
  setup.board = [drive_c](const driver::ModuleImage& image) {
    if (!prints_through_card(image)) return platform::BoardDescription{};
    const std::string folder = drive_c ? *drive_c : tools::orvcfg::default_drive_c();
    const auto found = tools::orvport::find_config(folder);
    if (!found)
      throw bad_input(fmt::format("{} prints through the interface card, and {} holds no card configuration "
                                  "(orvane/orvtmp.dat): run orvcfg --drive-c {} first",
                                  image.name, folder, folder));
    return tools::orvport::card_board(folder, found);
  };
  setup.prepare = [](platform::Machine& machine, const driver::ModuleImage& image) {
    if (!prints_through_card(image)) return;
    const tools::orvport::Installation installed = tools::orvport::install(machine);
    if (!installed.resident)
      throw bad_input(fmt::format("orvport did not install: {}", first_line(installed.console)));
  };
  return setup;
}

std::optional<std::string> card_fault(platform::Machine& machine) {
  if (!machine.interface_card() || !tools::orvport::block_running(machine)) return std::nullopt;
  return std::string("the interface card never finished a DMA transfer");
}

}  // namespace host
