// orvport on the host: where the card sits (its switches are what its record says), a machine
// built with it, and the installation run on that machine.
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/cards/card_settings.h"
#include "platform/dos/dos_drive.h"
#include "platform/machine.h"
#include "tools/orvcfg/orvcfg.h"
#include "tools/orvport/orvport.h"

namespace tools::orvport {

// The record is read twice: here from the host's file, to place the card, and again by the
// resident program through DOS. run chains the steps: find_config feeds card_board, whose
// description builds the Machine on which install runs the program. A missing, short or refused
// record does not break the chain; it gives a board with no card, and the program reports the
// refusal itself.
std::optional<FoundConfig> find_config(const std::string& drive_c) {
  platform::DosDrive drive(platform::real_host_files(), drive_c);
  const auto file = drive.resolve("\\ORVANE\\ORVTMP.DAT");
  if (!file || file->kind != platform::HostFiles::Kind::File) return std::nullopt;
  std::ifstream in(file->host, std::ios::binary);
  if (!in) return std::nullopt;
  FoundConfig found;
  in.read(reinterpret_cast<char*>(found.config.bytes().data()), platform::cards::CardConfig::kSize);
  // A short file only sets the stream's fail bits, so gcount still gives its length: 30 bytes
  // yield 30, and card_board then attaches no card.
  found.bytes = static_cast<std::size_t>(in.gcount());
  return found;
}

platform::BoardDescription card_board(const std::string& drive_c, const std::optional<FoundConfig>& found,
                                      platform::ByteSink* sink) {
  platform::BoardDescription board;
  board.drive_c = drive_c;
  // These are the tests orvport_main makes before it hooks a vector; the two must agree, or it
  // could install with no card present.
  if (found && found->bytes == platform::cards::CardConfig::kSize &&
      platform::cards::dialogue_could_write(found->config)) {
    const platform::cards::CardConfig& c = found->config;
    board.interface_cards.push_back({.base = c.base_address(), .irq = c.irq_setting(), .dma_channel = c.dma_setting(),
                                     .sink = sink});
  }
  return board;
}

Installation install(platform::Machine& machine) {
  // The console text accumulates, so this mark separates the program's output from earlier text.
  const std::size_t before = machine.console.text.size();
  const platform::ProgramRun run = platform::run_program(machine, kProgram, "");
  return Installation{run.resident, machine.console.text.substr(before)};
}

Options parse_options(int argc, char** argv) {
  const std::optional<std::string> drive_c = orvcfg::drive_c_argument(argc, argv, "orvport");
  return Options{drive_c ? *drive_c : orvcfg::default_drive_c()};
}

int run(const Options& options, platform::ByteSink& out, platform::ByteSink& errors) {
  // An optional lets construction throw inside the try while the machine outlives it.
  std::optional<platform::Machine> made;
  try {
    made.emplace(card_board(options.drive_c, find_config(options.drive_c)));
  } catch (const std::invalid_argument& e) {
    const std::string message = std::string("orvport: the card cannot sit where its configuration says: ") + e.what() + "\n";
    errors.write(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
    errors.flush();
    return 2;
  }
  platform::Machine& machine = *made;
  // Must precede install: run passes messages on only through this mirror and ignores
  // installed.console.
  machine.console.mirror = &out;
  const Installation installed = install(machine);
  out.flush();
  return installed.resident ? 0 : 2;
}

}  // namespace tools::orvport
