#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string_view>

#include "platform/machine.h"
#include "tools/dirseek/dirseek.h"

namespace tools::dirseek {

namespace {
// A DOS path that starts from the current directory: no root separator, with or without a drive.
bool is_relative(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  return path.empty() || (path.front() != '\\' && path.front() != '/');
}
}  // namespace

Options parse_options(int argc, char** argv) {
  Options options;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) options.working_directory = cwd;
  int i = 1;
  // The option counts only as the first argument; a final --drive-c with nothing after it becomes
  // the path.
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
  if (!options.working_directory.empty() && !c.start_at_host_directory(options.working_directory) &&
      !options.arguments.empty() && is_relative(options.arguments.front())) {
    // A relative path means the folder the shell is in, which is not on drive C:; resolving it
    // from the drive's root would answer for another folder.
    std::fprintf(stderr, "dirseek: the current folder %s is not on drive C: (%s): give the path from the drive's root\n",
                 options.working_directory.c_str(), options.drive_c.c_str());
    return 1;
  }
  machine.dos.current_drive = platform::Dos::kDriveC;
  std::string tail;
  for (const auto& argument : options.arguments) tail += " " + argument;
  return platform::run_program(machine, kProgram, tail).exit_code;
}

}  // namespace tools::dirseek
