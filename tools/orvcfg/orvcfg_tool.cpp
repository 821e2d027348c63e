/*
 * Settles which host folder is drive C: and runs the dialogue program on it. parse_options takes
 * the folder from drive_c_argument or, failing that, from default_drive_c, and only in the second
 * case creates anything on disk. Problems up to that point are thrown as std::invalid_argument
 * with a finished message for the user. run then expects a filled-in Options, maps the folder and
 * passes on the program's exit code.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/machine.h"
#include "tools/orvcfg/orvcfg.h"

namespace tools::orvcfg {

std::string default_drive_c() {
  std::filesystem::path config;
  // A variable that is set but empty counts as unset: with XDG_CONFIG_HOME="" and HOME=/home/u the
  // result is /home/u/.config/printhost/drive_c.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    config = std::filesystem::path(home) / ".config";
  } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
    config = std::filesystem::path(user->pw_dir) / ".config";
  } else {
    throw std::invalid_argument("orvcfg: no home directory for the default drive C:; give --drive-c DIR");
  }
  return (config / "printhost" / "drive_c").string();
}

std::optional<std::string> drive_c_argument(int argc, char** argv, const std::string& tool) {
  std::optional<std::string> drive_c;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The next argument is taken whatever it looks like, and a repeated option overrides the
    // earlier one.
    if (argument == "--drive-c" && i + 1 < argc) {
      drive_c = argv[++i];
    } else if (argument == "--drive-c" || argument == "--drive-c=") {
      throw std::invalid_argument(tool + ": --drive-c needs the folder that is drive C:");
    } else if (argument.starts_with("--drive-c=")) {
      drive_c = std::string(argument.substr(10));
    } else {
      throw std::invalid_argument(tool + ": unexpected argument '" + std::string(argument) +
                                  "'; the only option is --drive-c DIR");
    }
  }
  return drive_c;
}

Options parse_options(int argc, char** argv) {
  Options options;
  if (const std::optional<std::string> drive_c = drive_c_argument(argc, argv, "orvcfg")) {
    options.drive_c = *drive_c;
    return options;
  }
  options.drive_c = default_drive_c();
  std::error_code error;
  // Folders already there are no error, so later runs pass through here unchanged.
  std::filesystem::create_directories(std::filesystem::path(options.drive_c) / "orvane", error);
  if (error) throw std::invalid_argument("orvcfg: cannot make " + options.drive_c + "/orvane: " + error.message());
  return options;
}

int run(const Options& options, platform::Machine& machine) {
  machine.dos.map_drive(platform::Dos::kDriveC, options.drive_c);
  machine.dos.current_drive = platform::Dos::kDriveC;
  return platform::run_program(machine, kProgram, "").exit_code;
}

}  // namespace tools::orvcfg
