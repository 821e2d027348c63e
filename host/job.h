#pragma once
// Runs one print job through a described module with the job runner every host shares: geometry
// into the block, BeginJob, every pass (NextPass, then each source line through the published
// line buffer and PutLine), and EndJob, which is called also after a call that returned 0.
#include <cstdint>
#include <string>

#include "driver_core/job_runner.h"
#include "driver_core/source_lines.h"
#include "host/description.h"
#include "host/job_options.h"
#include "host/module_session.h"
#include "host/picture/picture.h"

namespace host {

struct JobGeometry {
  Size output;
  Position position;
  int bits = 8;
};

// Told about the job as it runs; used for the progress line.
class JobObserver {
 public:
  virtual ~JobObserver() = default;
  virtual void pass_started(int /*pass*/, int /*pass_count*/, const std::string& /*status_text*/) {}
  virtual void line_sent(int /*line*/, int /*line_count*/) {}
  virtual void pass_finished(int /*pass*/, int /*pass_count*/) {}
  // Asked before every pass and every line: true stops the job there, between two lines. Esc and
  // Ctrl-C from the terminal end the job here while the printer keeps up, so that the module's
  // EndJob bytes follow a complete command.
  virtual bool stop_requested() { return false; }
};

// What became of the job: completed, or the call it ended at and why.
using JobResult = driver::JobOutcome;

// `source` is what the module gets, already fitted (its width within the line buffer), as 8-bit
// samples; they are reduced to `geometry.bits` on the way.
JobResult run_job(ModuleSession& session, const Description& description, driver::SourceLines& source,
                  const JobGeometry& geometry, JobObserver* observer = nullptr);
JobResult run_job(ModuleSession& session, const Description& description, const host::Picture& picture,
                  const JobGeometry& geometry, JobObserver* observer = nullptr);

// Calls BeginJob with this geometry and EndJob at once, to learn the pass count a multi-pass
// module sets for the chosen options; the printer's bytes go nowhere meanwhile.
int probe_pass_count(ModuleSession& session, const Description& description, Size source, const JobGeometry& geometry);

const char* function_name(driver::DriverFunction function);

// Whether the printer on LPT1 cannot take a byte now. Esc, Ctrl-C and SIGTERM
// reach the module as an Esc keystroke only then; otherwise the job ends between two lines.
bool printer_stuck(platform::Machine& machine);

}  // namespace host
