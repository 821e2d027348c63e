#pragma once
// Puts the user's choices into the host block, checked against what the module published, and
// applies the paper. Every refusal is a HostError (bad input) with a one-line message.
#include <string>

#include "host/job/description.h"
#include "host/job/job_options.h"
#include "host/job/module_session.h"

namespace host {

// The entry of `group` that `choice` names: an index, or else a case-insensitive prefix of one
// entry's text (an exact text wins over longer ones it is a prefix of).
int choose_entry(const ListGroup& group, const std::string& choice, const std::string& option);

// A value for `group`, within its published range.
int check_number(const NumberGroup& group, int value, const std::string& option);

// Writes every chosen selection and value, calls SelectPaper when the paper is offered, and
// reads the page size back into `description`.
void apply_choices(ModuleSession& session, Description& description, const JobOptions& options);

}  // namespace host
