#pragma once
// Where the printer application keeps its state.
#include <string>

namespace host::printer_app {

// The service's $STATE_DIRECTORY (systemd), else $XDG_STATE_HOME or ~/.local/state of the user;
// the folder is made.
std::string state_folder();

}  // namespace host::printer_app
