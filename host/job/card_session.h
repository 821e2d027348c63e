#pragma once
// Modules whose printer sits on the interface card: their machine gets drive C: on the user's
// folder, the card where its configuration record says, and orvport resident before the module
// is loaded. Other modules get the plain machine.
#include <optional>
#include <string>

#include "host/job/module_session.h"

namespace host {

// Whether the module's printer sits on the interface card, as its image says; by name or path,
// from the image of the module file it stands for (false for one that does not load).
bool prints_through_card(const driver::ModuleImage& image);
bool prints_through_card(const std::string& module);

// The set-up for a session on `drive_c` (the default drive C: folder of orvcfg when not given).
// It refuses (bad input) a card module when the folder holds no configuration, telling the user
// to run orvcfg, and when orvport does not install, with what orvport said.
SessionSetup card_session_setup(const std::optional<std::string>& drive_c);

// After a job on the card stopped: why, when the card is to blame.
std::optional<std::string> card_fault(platform::Machine& machine);

}  // namespace host
