#pragma once
// The one job loop every host of a module uses (printhost, the tests, the benchmarks): Describe,
// SelectPaper when the host asks for another paper, BeginJob with the picture's geometry, then
// for every pass NextPass and each source line through the published line buffer and PutLine,
// and EndJob, which comes also after a call that returned 0, after a stop the host asked for and
// after a line the picture could not give.
#include <cstdint>

#include "driver_core/driver_block.h"
#include "driver_core/host_block.h"
#include "driver_core/loaded_module.h"
#include "driver_core/source_lines.h"

namespace driver {

// What the host writes into the block before BeginJob, besides the source size.
struct JobGeometry {
  int output_width = 0;
  int output_height = 0;
  int x_position = position_default;
  int y_position = position_default;
  int bits_per_sample = 8;
};

// The geometry a host has already written into the block.
JobGeometry geometry_of(DriverBlock block);

// Told about the job as it runs.
class JobEvents {
 public:
  virtual ~JobEvents() = default;
  virtual void pass_started(int /*pass*/, int /*pass_count*/) {}
  virtual void line_sent(int /*line*/, int /*line_count*/) {}
  virtual void pass_finished(int /*pass*/, int /*pass_count*/) {}
  // Asked before every NextPass and every line: true ends the job there, between two source
  // lines, so the module's EndJob bytes follow a complete command.
  virtual bool stop_requested() { return false; }
};

struct JobOutcome {
  bool completed = false;
  // The call that returned 0, or the call the job stopped before (when not completed), and the
  // pass and line it came at.
  DriverFunction failed_call = DriverFunction::BeginJob;
  int pass = 0;
  int line = 0;
  int pass_count = 1;
  bool end_job_failed = false;  // EndJob itself returned 0
  bool stopped = false;         // the host asked to stop
  bool source_failed = false;   // the picture could not give a line
};

class JobRunner {
 public:
  JobRunner(LoadedModule& module, HostBlock& block) : module_(module), block_(block) {}

  std::int16_t call(DriverFunction function) { return block_.call(module_, function); }
  DriverBlock block() const { return block_.view(); }

  std::int16_t describe() { return call(DriverFunction::Describe); }
  // Writes the paper entry into the block and asks the module for its page.
  std::int16_t select_paper(int entry);

  // The job over `source`, whose lines are copied into the line buffer the module published at
  // Describe. The user's choices are in the block already. A line buffer that does not hold a
  // whole line within the machine's memory ends the job before BeginJob (failed_call Describe).
  JobOutcome run(SourceLines& source, const JobGeometry& geometry, JobEvents* events = nullptr);

 private:
  LoadedModule& module_;
  HostBlock& block_;
};

}  // namespace driver
