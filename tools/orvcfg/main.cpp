// orvcfg on the host: the dialogue on the terminal or on pipes, drive C: under the user's
// configuration directory unless --drive-c names another.
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string_view>

#include "platform/bridge/file_sink.h"
#include "platform/bridge/stdin_keys.h"
#include "platform/machine.h"
#include "tools/orvcfg/orvcfg.h"
#include "tools/program_info.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: orvcfg [--drive-c DIR]\n"
    "Asks for the interface card's printer number, base address, interrupt and DMA channel and\n"
    "writes them as C:\\ORVANE\\ORVTMP.DAT. An existing file is never replaced.\n"
    "  --drive-c DIR  the folder that is drive C: (default: ${XDG_CONFIG_HOME:-$HOME/.config}/printhost/drive_c)\n"
    "  --help         this text\n"
    "  --version      the version\n";

}  // namespace

int main(int argc, char** argv) {
  // Has to come before parse_options, which throws on --help and, without --drive-c, makes folders
  // on the host.
  if (tools::answer_help_or_version(argc, argv, "orvcfg", kUsage, PRINTHOST_VERSION)) return 0;
  tools::orvcfg::Options options;
  // Covers a wrong command line as well as a default folder that cannot be found or made, since
  // parse_options reports them all as std::invalid_argument. Status 2 keeps them apart from the
  // dialogue, which ends with 0 even when the record was not written.
  try {
    options = tools::orvcfg::parse_options(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
  platform::Machine machine;
  platform::FileSink out(STDOUT_FILENO, "standard output");
  machine.console.mirror = &out;
  // Feeds standard input to the machine's keyboard, so it has to exist before run starts asking.
  platform::StdinKeys keys(machine.keyboard);
  return tools::orvcfg::run(options, machine);
}
