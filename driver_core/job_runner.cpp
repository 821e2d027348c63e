/*
 * Runs a print job as a series of module calls that share one block: the geometry goes in, the
 * pass count comes out, and lines pass through the buffer the module published. The block must
 * therefore already hold that buffer's pointer when run starts. From BeginJob on, each return path
 * calls EndJob once.
 */
#include "driver_core/job_runner.h"

#include <algorithm>
#include <cstring>

namespace driver {

JobGeometry geometry_of(DriverBlock b) {
  return {b.output_width(), b.output_height(), b.x_position(), b.y_position(), b.bits_per_sample()};
}

std::int16_t JobRunner::select_paper(int entry) {
  // The block keeps the selection as a signed byte, so entries up to 127 keep their value.
  block().paper_sizes().set_selection(static_cast<std::int8_t>(entry));
  return call(DriverFunction::SelectPaper);
}

JobOutcome JobRunner::run(SourceLines& source, const JobGeometry& geometry, JobEvents* events) {
  // This is a view of the block in machine memory, not a copy, so it shows what the module writes
  // during later calls.
  DriverBlock b = block();
  const int width = source.width();
  const int height = source.height();
  // Three samples of one byte for each pixel: a width of 640 needs 1920 bytes.
  const std::size_t line_size = static_cast<std::size_t>(width) * 3;
  JobOutcome outcome;
  const platform::FarPtr buffer_at = b.line_buffer();
  platform::Machine& machine = module_.machine();
  // No job has begun at this point, so this path returns without EndJob.
  if (!platform::Memory::fits(buffer_at, static_cast<std::uint32_t>(line_size))) {
    outcome.failed_call = DriverFunction::Describe;
    return outcome;
  }
  std::uint8_t* buffer = machine.memory.at(buffer_at);

  b.set_source_width(static_cast<std::int16_t>(width));
  b.set_source_height(static_cast<std::int16_t>(height));
  b.set_output_width(static_cast<std::int16_t>(geometry.output_width));
  b.set_output_height(static_cast<std::int16_t>(geometry.output_height));
  b.set_x_position(static_cast<std::int16_t>(geometry.x_position));
  b.set_y_position(static_cast<std::int16_t>(geometry.y_position));
  b.set_bits_per_sample(static_cast<std::int16_t>(geometry.bits_per_sample));

  // The original failure stays in failed_call, and EndJob's own result is recorded separately.
  // completed keeps its initial false.
  auto end = [&](DriverFunction at) {
    outcome.failed_call = at;
    outcome.end_job_failed = call(DriverFunction::EndJob) != 1;
    return outcome;
  };
  // Only records the stop; the caller must then return through end() so that the module can close
  // the job.
  auto stop_here = [&](DriverFunction before) {
    if (!events || !events->stop_requested()) return false;
    // An Esc the module has not taken yet must not cut EndJob short.
    while (machine.keyboard.key_waiting()) machine.keyboard.take();
    outcome.stopped = true;
    outcome.failed_call = before;
    return true;
  };

  if (call(DriverFunction::BeginJob) != 1) return end(DriverFunction::BeginJob);
  // Read after BeginJob, since the module's block is copied back on return. A count of zero or
  // less still runs one pass.
  outcome.pass_count = std::max<int>(1, b.pass_count());
  for (int pass = 0; pass < outcome.pass_count; ++pass) {
    outcome.pass = pass;
    outcome.line = 0;
    if (events) events->pass_started(pass, outcome.pass_count);
    if (stop_here(DriverFunction::NextPass)) return end(DriverFunction::NextPass);
    if (call(DriverFunction::NextPass) != 1) return end(DriverFunction::NextPass);
    for (int y = 0; y < height; ++y) {
      outcome.line = y;
      if (stop_here(DriverFunction::PutLine)) return end(DriverFunction::PutLine);
      const std::uint8_t* line = source.line(y);
      // The check precedes the copy, so a missing line leaves the buffer alone and PutLine is not
      // called for it.
      if (!line) {
        outcome.source_failed = true;
        return end(DriverFunction::PutLine);
      }
      // The module may rewrite the buffer in place (sample remap), so every pass sends afresh.
      std::memcpy(buffer, line, line_size);
      if (call(DriverFunction::PutLine) != 1) return end(DriverFunction::PutLine);
      if (events) events->line_sent(y, height);
    }
    if (events) events->pass_finished(pass, outcome.pass_count);
  }
  // After all lines have been sent, EndJob's result alone decides whether the job counts as
  // completed.
  outcome.end_job_failed = call(DriverFunction::EndJob) != 1;
  outcome.completed = !outcome.end_job_failed;
  if (outcome.end_job_failed) outcome.failed_call = DriverFunction::EndJob;
  return outcome;
}

}  // namespace driver
