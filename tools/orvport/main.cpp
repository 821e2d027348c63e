// orvport on the host: installs the resident card driver into a fresh machine with the card
// attached where its configuration says, as a check of that configuration.
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string_view>

#include "platform/bridge/file_sink.h"
#include "tools/orvport/orvport.h"
#include "tools/program_info.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: orvport [--drive-c DIR]\n"
    "Installs the interface card's resident driver into a fresh machine with the card where\n"
    "C:\\ORVANE\\ORVTMP.DAT says, as a check of that configuration: status 0 when it stays\n"
    "resident, 2 (saying why) when it does not.\n"
    "  --drive-c DIR  the folder that is drive C: (default: ${XDG_CONFIG_HOME:-$HOME/.config}/printhost/drive_c)\n"
    "  --help         this text\n"
    "  --version      the version\n";

}  // namespace

int main(int argc, char** argv) {
  if (tools::answer_help_or_version(argc, argv, "orvport", kUsage, PRINTHOST_VERSION)) return 0;
  tools::orvport::Options options;
  try {
    options = tools::orvport::parse_options(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
  platform::FileSink out(STDOUT_FILENO, "standard output");
  platform::FileSink errors(STDERR_FILENO, "standard error");
  return tools::orvport::run(options, out, errors);
}
