#pragma once
// Runs one print job through a described module with the job runner every host shares: geometry
// into the block, BeginJob, every pass (NextPass, then each source line through the published
// line buffer and PutLine), and EndJob, which is called also after a call that returned 0.
#include <cstdint>
#include <string>

#include "driver_core/job_runner.h"
#include "driver_core/source_lines.h"
#include "host/job/description.h"
#include "host/job/job_options.h"
#include "host/job/module_session.h"
#include "host/picture/picture.h"

namespace host {

// The geometry the block gets for a job printed at `output` from `position`, with samples of
// `bits` significant bits.
driver::JobGeometry job_geometry(Size output, Position position, int bits = 8);

// The module's status text for `pass` ("Printing" where it publishes none), for progress lines.
std::string status_text(const Description& description, int pass);

// What became of the job: completed, or the call it ended at and why.
using JobResult = driver::JobOutcome;

// `source` is what the module gets, already fitted (its width within the line buffer), as 8-bit
// samples; they are reduced to `geometry.bits_per_sample` on the way.
// `events` is told about the job as it runs, and asked before every pass and every line whether
// to stop there.
JobResult run_job(ModuleSession& session, const Description& description, driver::SourceLines& source,
                  const driver::JobGeometry& geometry, driver::JobEvents* events = nullptr);
JobResult run_job(ModuleSession& session, const Description& description, const host::Picture& picture,
                  const driver::JobGeometry& geometry, driver::JobEvents* events = nullptr);

// Calls BeginJob with this geometry and EndJob at once, to learn the pass count a multi-pass
// module sets for the chosen options; the printer's bytes go nowhere meanwhile.
int probe_pass_count(ModuleSession& session, const Description& description, Size source, const driver::JobGeometry& geometry);

const char* function_name(driver::DriverFunction function);

// Whether the printer on LPT1 cannot take a byte now. Esc, Ctrl-C and SIGTERM
// reach the module as an Esc keystroke only then; otherwise the job ends between two lines.
bool printer_stuck(platform::Machine& machine);

}  // namespace host
