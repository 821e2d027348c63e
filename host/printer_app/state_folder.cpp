/*
 * Picks the state folder from the environment, counting an empty STATE_DIRECTORY or XDG_STATE_HOME
 * as unset, and creates it with its parents.
 */
#include "host/printer_app/state_folder.h"

#include <cstdlib>
#include <filesystem>

namespace host::printer_app {

namespace fs = std::filesystem;

std::string state_folder() {
  fs::path folder;
  if (const char* service = std::getenv("STATE_DIRECTORY"); service && *service) {
    folder = service;  // systemd's StateDirectory= of the service
  } else if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) {
    folder = fs::path(state) / "printhost-printer-app";
  } else {
    const char* home = std::getenv("HOME");
    folder = fs::path(home ? home : ".") / ".local/state/printhost-printer-app";
  }
  // With an error_code a failure does not throw; the path is returned either way.
  std::error_code error;
  fs::create_directories(folder, error);
  return folder.string();
}

}  // namespace host::printer_app
