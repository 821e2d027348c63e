/*
 * Builds sample lines and expected byte strings, and drives a loaded module through a job, either
 * call by call with put_line or whole with run_job. Both read what they need (line buffer address,
 * picture geometry) back from the host block, so describe_for has to come first. Module, block and
 * printer capture share one simulated PC.
 */
#include "tests/drivers/separation/separation_rig.h"

#include "driver_core/job_runner.h"
#include "tests/support/vector_lines.h"
#include <gtest/gtest.h>

namespace separation_test {

using driver::DriverFunction;

Bytes uniform_line(int width, std::uint8_t s0, std::uint8_t s1, std::uint8_t s2) {
  Bytes line;
  for (std::uint8_t s : {s0, s1, s2}) line.insert(line.end(), static_cast<std::size_t>(width), s);
  return line;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes zeros(std::size_t n) { return Bytes(n, 0); }

Bytes repeat(const Bytes& b, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out = out + b;
  return out;
}

// Both members are built on pc.machine, so pc has to stay declared before them in the struct.
Rig::Rig(const driver::ModuleImage& image) : module(pc.machine, image), block(pc.machine) {}

void Rig::describe_for(int source_width, int source_height, int output_width, int output_height, int color,
                       int dither, int bits) {
  // Describe runs before the setters, so the values it publishes cannot replace the job's choices.
  call(DriverFunction::Describe);
  driver::DriverBlock v = b();
  v.set_source_width(static_cast<std::int16_t>(source_width));
  v.set_source_height(static_cast<std::int16_t>(source_height));
  v.set_output_width(static_cast<std::int16_t>(output_width));
  v.set_output_height(static_cast<std::int16_t>(output_height));
  v.set_bits_per_sample(static_cast<std::int16_t>(bits));
  v.color_options().set_selection(static_cast<std::int8_t>(color));
  v.dither_options().set_selection(static_cast<std::int8_t>(dither));
  pc.clear();
}

std::int16_t Rig::put_line(const Bytes& line) {
  pc.machine.memory.write(b().line_buffer(), line.data(), static_cast<std::uint32_t>(line.size()));
  return call(DriverFunction::PutLine);
}

bool Rig::run_job(const std::vector<Bytes>& lines) {
  test_support::VectorLines source(lines, b().source_width());
  return driver::JobRunner(module, block).run(source, driver::geometry_of(b())).completed;
}

std::vector<std::string> list_texts(const Rig& r, driver::OptionList list) {
  std::vector<std::string> out;
  // An unreadable text keeps its place in the result, so later indexes still match the list's
  // entries.
  for (const auto& t : driver::read_list_texts(r.pc.machine.memory, list)) out.push_back(t.value_or("<unreadable>"));
  return out;
}

void expect_job_refused(Rig& r, const std::string& what) {
  EXPECT_EQ(r.call(DriverFunction::BeginJob), 0) << what;
  EXPECT_EQ(r.call(DriverFunction::NextPass), 0) << what;
  EXPECT_TRUE(r.sent().empty()) << what;
}

}  // namespace separation_test
