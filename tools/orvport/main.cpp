// orvport on the host: installs the resident card driver into a fresh machine with the card
// attached where its configuration says, as a check of that configuration.
#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include "platform/bridge/file_sink.h"
#include "tools/orvport/orvport.h"

int main(int argc, char** argv) {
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
