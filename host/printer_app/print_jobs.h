#pragma once
// How a printer's jobs reach its module. Raster pages run through the print job one line at a
// time, each on a thread of its own, into the printer's device. A stream in the printer's own
// language is sent as it is. PDF goes through Ghostscript; PNG and JPEG through printhost's own
// readers. A stop ends them all.
#include <pappl/pappl.h>

namespace host::printer_app {

// What the printers take as they are: a stream in the module's own printer language.
inline constexpr const char* kStreamFormat = "application/vnd.printhost-stream";

// The driver's format and its job callbacks.
void fill_job_callbacks(pappl_pr_driver_data_t* data);

// The filters of the documents PAPPL does not read itself, or reads worse.
void add_document_filters(pappl_system_t* system);

// The pages being printed end now, each through EndJob and with no page file of it; jobs not
// yet started are refused from now on. Safe from any thread.
void stop_printing();

}  // namespace host::printer_app
