#pragma once
// Modules whose printer sits on the interface card: their machine gets drive C: on the user's
// folder, the card where its configuration record says, and orvport resident before the module
// is loaded. Other modules get the plain machine.
#include <optional>
#include <string>

#include "host/job/module_session.h"
#include "platform/cards/card_config.h"

namespace host {

// Whether the module's printer sits on the interface card, as its image says; by name or path,
// from the image of the module file it stands for (false for one that does not load).
bool prints_through_card(const driver::ModuleImage& image);
bool prints_through_card(const std::string& module);

// The set-up for a session on `drive_c` (the default drive C: folder of orvcfg when not given).
// It refuses (bad input) a card module when the folder holds no configuration, telling the user
// to run orvcfg, and when orvport does not install, with what orvport said.
SessionSetup card_session_setup(const std::optional<std::string>& drive_c);

// The set-up for a session whose card is configured by `config` (the CUPS filter's, from the PPD's
// card options): drive C: is held in memory with the record as C:\ORVANE\ORVTMP.DAT and nothing
// else, read-only, so nothing of the user's is read or written. Refuses (bad input) a record no
// dialogue could write, and an orvport that does not install.
SessionSetup card_session_setup(const platform::cards::CardConfig& config);

// After a job on the card stopped: why, when the card is to blame.
std::optional<std::string> card_fault(platform::Machine& machine);

}  // namespace host
