#include <unistd.h>

#include <climits>
#include <string_view>

#include "platform/machine.h"
#include "tools/dirseek/dirseek.h"

namespace tools::dirseek {

Options parse_options(int argc, char** argv) {
  Options options;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) options.working_directory = cwd;
  int i = 1;
  if (i < argc && std::string_view(argv[i]) == "--drive-c" && i + 1 < argc) {
    options.drive_c = argv[i + 1];
    i += 2;
  } else if (i < argc && std::string_view(argv[i]).starts_with("--drive-c=")) {
    options.drive_c = std::string_view(argv[i]).substr(10);
    ++i;
  }
  for (; i < argc; ++i) options.arguments.emplace_back(argv[i]);
  return options;
}

int run(const Options& options, platform::Machine& machine) {
  auto& c = machine.dos.map_drive(platform::Dos::kDriveC, options.drive_c);
  if (!options.working_directory.empty()) c.start_at_host_directory(options.working_directory);
  machine.dos.current_drive = platform::Dos::kDriveC;
  std::string tail;
  for (const auto& argument : options.arguments) tail += " " + argument;
  return platform::run_program(machine, kProgram, tail).exit_code;
}

}  // namespace tools::dirseek
