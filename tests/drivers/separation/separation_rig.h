#pragma once
// A separation module loaded into a small PC with a capturing printer on LPT1, and the host's side
// of a job: the block, the source lines written into the module's line buffer, the passes.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver_core/host_block.h"
#include "driver_core/loaded_module.h"
#include "tests/support/module_images.h"
#include "tests/support/test_pc.h"

namespace separation_test {

using Bytes = std::vector<std::uint8_t>;

// One source line: planes 0, 1 and 2 of `width` samples each, one after the other.
Bytes uniform_line(int width, std::uint8_t s0, std::uint8_t s1, std::uint8_t s2);

// Byte strings for expected streams.
Bytes operator+(Bytes a, const Bytes& b);
Bytes zeros(std::size_t n);
Bytes repeat(const Bytes& b, std::size_t times);

struct Rig {
  explicit Rig(const driver::ModuleImage& image);

  std::int16_t call(driver::DriverFunction f) { return block.call(module, f); }
  driver::DriverBlock b() const { return block.view(); }

  // Describe, then the picture geometry and the choices of a job.
  void describe_for(int source_width, int source_height, int output_width, int output_height, int color,
                    int dither, int bits = 8);
  // Writes the line into the module's line buffer and calls PutLine.
  std::int16_t put_line(const Bytes& line);
  // The whole job through the job runner; false when a call returned 0 (EndJob still comes).
  bool run_job(const std::vector<Bytes>& lines);
  // Bytes the printer took since the last clear.
  Bytes sent() { return pc.sent(); }

  test_support::TestPc pc;
  driver::LoadedModule module;
  driver::HostBlock block;
};

// The texts of a published list, as a host reads them through the machine's memory.
std::vector<std::string> list_texts(const Rig& r, driver::OptionList list);

// BeginJob refuses the job described in the block, no pass can start and nothing is sent.
void expect_job_refused(Rig& r, const std::string& what);

}  // namespace separation_test
