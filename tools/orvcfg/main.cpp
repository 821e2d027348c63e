// orvcfg on the host: the dialogue on the terminal or on pipes, drive C: under the user's
// configuration directory unless --drive-c names another.
#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include "platform/bridge/file_sink.h"
#include "platform/bridge/stdin_keys.h"
#include "platform/machine.h"
#include "tools/orvcfg/orvcfg.h"

int main(int argc, char** argv) {
  tools::orvcfg::Options options;
  try {
    options = tools::orvcfg::parse_options(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
  platform::Machine machine;
  platform::FileSink out(STDOUT_FILENO, "standard output");
  machine.console.mirror = &out;
  platform::StdinKeys keys(machine.keyboard);
  return tools::orvcfg::run(options, machine);
}
