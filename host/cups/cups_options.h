#pragma once
// The job options of a CUPS job: what the user asked for in the options string, checked against
// the PPD, and the defaults of the PPD for the rest, as the module's own choices.
#include <cups/cups.h>
#include <cups/ppd.h>

#include <optional>

#include "host/cups/ppd_model.h"
#include "host/job/job_options.h"
#include "platform/cards/card_config.h"

namespace host {

// Throws HostError (bad input) naming the option when the user asked for a choice of one of the
// module's options that the PPD does not offer. Options that are not the module's are CUPS's
// business and pass.
JobOptions job_options_from_ppd(const PpdModel& model, ppd_file_t* ppd, int option_count, cups_option_t* options);

// The interface card's record from the card options marked in `ppd` (job_options_from_ppd marks
// them), their PPD defaults for the rest; nothing when the PPD has no card options.
std::optional<platform::cards::CardConfig> card_config_from_ppd(const PpdModel& model, ppd_file_t* ppd);

}  // namespace host
