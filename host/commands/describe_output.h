#pragma once
// A module's description for people (text) and for programs (JSON); both carry the same facts.
#include <nlohmann/json.hpp>
#include <string>

#include "host/job/description.h"

namespace host {

std::string description_text(const Description& description);
nlohmann::ordered_json description_json(const Description& description);

// A published text in double quotes, bytes outside printable ASCII as C escapes, so that
// trailing spaces and line ends show.
std::string quoted(const std::string& text);

}  // namespace host
