/*
 * Drives one print job through a module by filling the shared driver block and calling the
 * module's functions in a fixed order. run_job checks the line buffer, writes the geometry, then
 * calls BeginJob, NextPass for a pass and PutLine for its lines; once BeginJob has been called, it
 * ends with EndJob whether or not the job went well. The block and the line buffer lie where the
 * module reads them, so both are filled before the call that needs them. probe_pass_count goes
 * through BeginJob and EndJob alone.
 */
#include "host/job.h"

#include <array>
#include <cstring>

#include "host/host_error.h"

namespace host {
namespace {

using driver::DriverFunction;

// Both callers run this before BeginJob, since describe_module leaves the size and depth fields at
// zero.
void write_geometry(driver::DriverBlock b, Size source, const JobGeometry& geometry) {
  b.set_source_width(static_cast<std::int16_t>(source.width));
  b.set_source_height(static_cast<std::int16_t>(source.height));
  b.set_output_width(static_cast<std::int16_t>(geometry.output.width));
  b.set_output_height(static_cast<std::int16_t>(geometry.output.height));
  b.set_x_position(static_cast<std::int16_t>(geometry.position.x));
  b.set_y_position(static_cast<std::int16_t>(geometry.position.y));
  b.set_bits_per_sample(static_cast<std::int16_t>(geometry.bits));
}

// Light values of 8 bits to `bits` significant bits, rounded.
std::array<std::uint8_t, 256> depth_table(int bits) {
  std::array<std::uint8_t, 256> table{};
  const unsigned top = (1u << bits) - 1;
  // Adding 127 before the division rounds to the nearest level. With 1 bit top is 1, so 127 gives
  // 254 / 255 = 0 and 128 gives 255 / 255 = 1; with 4 bits 128 gives 2047 / 255 = 8.
  for (unsigned v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>((v * top + 127) / 255);
  return table;
}

std::string status_text(const Description& d, int pass) {
  const ListGroup& s = d.status_messages;
  if (!s.published || s.entries.empty()) return "Printing";
  // A pass beyond the list falls back to entry 0: with 3 messages, pass 2 shows the third and pass
  // 3 the first again.
  const auto& entry = s.entries[static_cast<std::size_t>(pass < static_cast<int>(s.entries.size()) ? pass : 0)];
  return entry.text.value_or("Printing");
}

std::uint8_t* line_buffer_in_memory(ModuleSession& session, const Description& d, std::size_t size) {
  if (!d.line_buffer) throw bad_input(d.module + " publishes no line buffer: it cannot print");
  // run_job copies a whole line through the raw pointer returned here, so the full length has to
  // fit behind the published address.
  if (!platform::Memory::fits(*d.line_buffer, static_cast<std::uint32_t>(size)))
    throw bad_input(d.module + " publishes a line buffer that runs past the end of memory");
  return session.machine().memory.at(*d.line_buffer);
}

}  // namespace

const char* function_name(DriverFunction function) {
  switch (function) {
    case DriverFunction::Describe: return "Describe";
    case DriverFunction::BeginJob: return "BeginJob";
    case DriverFunction::PutLine: return "PutLine";
    case DriverFunction::NextPass: return "NextPass";
    case DriverFunction::Reserved4: return "Reserved4";
    case DriverFunction::EndJob: return "EndJob";
    case DriverFunction::SelectPaper: return "SelectPaper";
  }
  return "an unknown function";
}

JobResult run_job(ModuleSession& session, const Description& description, const host::Picture& picture,
                  const JobGeometry& geometry, JobObserver* observer) {
  const std::size_t line_size = picture.line_size();
  std::uint8_t* buffer = line_buffer_in_memory(session, description, line_size);
  // The check above only knows the end of memory. This one keeps a line from running over whatever
  // the module holds behind its buffer.
  if (picture.width() > description.line_buffer_samples)
    throw bad_input(description.module + ": the picture is wider than the line buffer");
  const bool reduce = geometry.bits != 8;
  const auto table = depth_table(geometry.bits);

  write_geometry(session.block(), {picture.width(), picture.height()}, geometry);
  JobResult result;
  // Shared exit for a job that ends early: it records the call, still gives the module its EndJob,
  // and returns a copy of the result with the pass and line reached so far.
  auto stop = [&](DriverFunction call) {
    result.failed_call = call;
    result.end_job_failed = session.call(DriverFunction::EndJob) != 1;
    return result;
  };

  if (session.call(DriverFunction::BeginJob) != 1) return stop(DriverFunction::BeginJob);
  // Read after BeginJob because a module may set the count only there; a count of 0 or less still
  // runs one pass.
  result.pass_count = std::max<int>(1, session.block().pass_count());
  for (int pass = 0; pass < result.pass_count; ++pass) {
    result.pass = pass;
    result.line = 0;
    if (observer) observer->pass_started(pass, result.pass_count, status_text(description, pass));
    if (session.call(DriverFunction::NextPass) != 1) return stop(DriverFunction::NextPass);
    for (int y = 0; y < picture.height(); ++y) {
      result.line = y;
      if (observer && observer->stop_requested()) {
        // The Esc that asked for it must not also cut EndJob short.
        platform::Keyboard& keyboard = session.machine().keyboard;
        while (keyboard.key_waiting()) keyboard.take();
        // PutLine has not been called for this line; the stopped flag tells this case from a
        // PutLine that returned 0.
        result.stopped = true;
        return stop(DriverFunction::PutLine);
      }
      // The module may rewrite the buffer in place (sample remap), so every pass sends afresh.
      const std::uint8_t* line = picture.line(y);
      if (reduce)
        for (std::size_t i = 0; i < line_size; ++i) buffer[i] = table[line[i]];
      else
        std::memcpy(buffer, line, line_size);
      if (session.call(DriverFunction::PutLine) != 1) return stop(DriverFunction::PutLine);
      if (observer) observer->line_sent(y, picture.height());
    }
    if (observer) observer->pass_finished(pass, result.pass_count);
  }
  result.completed = true;
  result.end_job_failed = session.call(DriverFunction::EndJob) != 1;
  // Every line was sent, but a failing EndJob still takes back the completed mark.
  if (result.end_job_failed) {
    result.completed = false;
    result.failed_call = DriverFunction::EndJob;
  }
  return result;
}

int probe_pass_count(ModuleSession& session, const Description& description, Size source, const JobGeometry& geometry) {
  write_geometry(session.block(), source, geometry);
  // Set before BeginJob so that its bytes reach no printer. The sink is not put back here, so a
  // caller that prints next has to set one.
  session.set_printer_sink(nullptr);
  int passes = description.pass_count;
  if (session.call(DriverFunction::BeginJob) == 1) passes = session.block().pass_count();
  // Called even if BeginJob returned 0, as in run_job; its own result does not change the count
  // returned.
  session.call(DriverFunction::EndJob);
  session.flush_printer();
  return std::max(1, passes);
}

}  // namespace host
