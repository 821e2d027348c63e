#pragma once
// What the printer on LPT1 shows on its status lines when a job stopped: out of paper, off line,
// in error, or still busy. A module that ends a job because the printer would not go on returns
// 0 like any other failure; this lets the host say why.
#include <cstdint>
#include <optional>
#include <string>

#include "host/job/module_session.h"

namespace host {

// "is out of paper", "is off line", "reports an error", "stayed busy"; nullopt for a ready printer.
std::optional<std::string> printer_trouble(std::uint8_t status_lines);
// The same for what LPT1 of the session shows now (one status read).
std::optional<std::string> printer_trouble(ModuleSession& session);

}  // namespace host
