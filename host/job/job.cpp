/*
 * Carries a fitted picture through one print job. The Picture overload of run_job wraps the pixels
 * as source lines and calls the SourceLines overload, which checks the line buffer, slips a depth
 * reduction in front of the source when the job's depth is not 8 bits, and leaves the loop to the
 * session's runner. probe_pass_count calls the module directly instead, and its geometry stays in
 * the block afterwards.
 */
#include "host/job/job.h"

#include <array>
#include <cstring>
#include <vector>

#include "driver_core/held_lines.h"
#include "driver_core/job_runner.h"
#include "host/host_error.h"

namespace host {
namespace {

using driver::DriverFunction;

// Light values of 8 bits to `bits` significant bits, rounded.
std::array<std::uint8_t, 256> depth_table(int bits) {
  std::array<std::uint8_t, 256> table{};
  // Results run from 0 to top and are not stretched back to 255. Adding 127 rounds to nearest: at
  // 1 bit, 127 gives 254 / 255 = 0 and 128 gives 255 / 255 = 1; at 4 bits, 128 gives 2047 / 255 =
  // 8.
  const unsigned top = (1u << bits) - 1;
  for (unsigned v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>((v * top + 127) / 255);
  return table;
}

void check_line_buffer(const Description& d, std::size_t size) {
  // This test has to come first, because the next one dereferences the optional.
  if (!d.line_buffer) throw bad_input(d.module + " publishes no line buffer: it cannot print");
  if (!platform::Memory::fits(*d.line_buffer, static_cast<std::uint32_t>(size)))
    throw bad_input(d.module + " publishes a line buffer that runs past the end of memory");
}

// The source's 8-bit samples reduced to fewer significant bits, line by line.
class ReducedDepth final : public driver::SourceLines {
 public:
  ReducedDepth(driver::SourceLines& source, int bits)
      : source_(source), table_(depth_table(bits)), line_(static_cast<std::size_t>(source.width()) * Picture::plane_count) {}
  int width() const override { return source_.width(); }
  int height() const override { return source_.height(); }
  // Every call refills the same buffer, so a returned line holds only until the next call. A null
  // from the source is passed on, which keeps a failed line distinguishable from a blank one.
  const std::uint8_t* line(int y) override {
    const std::uint8_t* in = source_.line(y);
    if (!in) return nullptr;
    for (std::size_t i = 0; i < line_.size(); ++i) line_[i] = table_[in[i]];
    return line_.data();
  }

 private:
  driver::SourceLines& source_;
  std::array<std::uint8_t, 256> table_;
  std::vector<std::uint8_t> line_;
};

}  // namespace

std::string status_text(const Description& d, int pass) {
  const ListGroup& s = d.status_messages;
  if (!s.published || s.entries.empty()) return "Printing";
  // Passes count from 0, and one beyond the list falls back to the first entry: with three
  // entries, pass 2 shows the third and pass 3 the first again.
  const auto& entry = s.entries[static_cast<std::size_t>(pass < static_cast<int>(s.entries.size()) ? pass : 0)];
  return entry.text.value_or("Printing");
}

driver::JobGeometry job_geometry(Size output, Position position, int bits) {
  return {output.width, output.height, position.x, position.y, bits};
}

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

JobResult run_job(ModuleSession& session, const Description& description, driver::SourceLines& source,
                  const driver::JobGeometry& geometry, driver::JobEvents* events) {
  // Checked in bytes, one sample per plane for each pixel; the width test after it is in samples.
  check_line_buffer(description, static_cast<std::size_t>(source.width()) * Picture::plane_count);
  if (source.width() > description.line_buffer_samples)
    throw bad_input(description.module + ": the picture is wider than the line buffer");
  ReducedDepth reduced(source, geometry.bits_per_sample);
  // At 8 bits the table would map every value to itself, so the source is used directly and its
  // lines are not copied.
  driver::SourceLines& lines = geometry.bits_per_sample == 8 ? source : reduced;
  return session.runner().run(lines, geometry, events);
}

JobResult run_job(ModuleSession& session, const Description& description, const host::Picture& picture,
                  const driver::JobGeometry& geometry, driver::JobEvents* events) {
  // One span covers all rows from row 0 on, so the picture has to store them back to back.
  driver::HeldLines lines({picture.line(0), picture.line_size() * static_cast<std::size_t>(picture.height())},
                          picture.width(), picture.height());
  return run_job(session, description, lines, geometry, events);
}

bool printer_stuck(platform::Machine& machine) {
  platform::ParallelPort* port = machine.parallel_port(0);
  // Without a parallel port 0 the answer is false.
  return port && port->printer_stalled();
}

int probe_pass_count(ModuleSession& session, const Description& description, Size source, const driver::JobGeometry& geometry) {
  driver::DriverBlock b = session.block();
  // These casts do not clamp: sizes and positions have to fit 16 signed bits already, at most
  // 32767.
  b.set_source_width(static_cast<std::int16_t>(source.width));
  b.set_source_height(static_cast<std::int16_t>(source.height));
  const driver::JobGeometry& g = geometry;
  b.set_output_width(static_cast<std::int16_t>(g.output_width));
  b.set_output_height(static_cast<std::int16_t>(g.output_height));
  b.set_x_position(static_cast<std::int16_t>(g.x_position));
  b.set_y_position(static_cast<std::int16_t>(g.y_position));
  b.set_bits_per_sample(static_cast<std::int16_t>(g.bits_per_sample));
  // The sink stays detached on return, so a caller that wants output has to attach its own after
  // probing.
  session.set_printer_sink(nullptr);
  int passes = description.pass_count;
  // Only a return of exactly 1 makes the block's count valid; otherwise the described count
  // stands. EndJob follows in both cases.
  if (session.call(DriverFunction::BeginJob) == 1) passes = session.block().pass_count();
  session.call(DriverFunction::EndJob);
  // Drains what the printer still holds while no sink is attached, so it cannot turn up in the
  // next one.
  session.flush_printer();
  return std::max(1, passes);
}

}  // namespace host
