#pragma once
// A full page for the separation benchmarks: a picture with something in every plane (crossing
// ramps and a band of full ink) and one job of every pass through a loaded module.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver_core/host_block.h"
#include "driver_core/loaded_module.h"

namespace bench {

inline std::vector<std::uint8_t> make_picture(int width, int height) {
  std::vector<std::uint8_t> lines(static_cast<std::size_t>(height) * 3 * width);
  std::uint8_t* p = lines.data();
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < width; ++x)
        *p++ = static_cast<std::uint8_t>(y % 400 < 40 ? 0 : (x * 255 / width + plane * 85 + y / 8) % 256);
  return lines;
}

// The geometry and choices of the job, written after Describe.
inline void set_up_page(driver::DriverBlock b, int source_width, int source_height, int output_width, int output_height,
                        int color, int dither) {
  b.set_source_width(static_cast<std::int16_t>(source_width));
  b.set_source_height(static_cast<std::int16_t>(source_height));
  b.set_output_width(static_cast<std::int16_t>(output_width));
  b.set_output_height(static_cast<std::int16_t>(output_height));
  b.set_bits_per_sample(8);
  b.color_options().set_selection(static_cast<std::int8_t>(color));
  b.dither_options().set_selection(static_cast<std::int8_t>(dither));
}

// BeginJob, every pass with every line of `picture`, EndJob; false when a call returned 0.
inline bool print_page(platform::Machine& machine, driver::LoadedModule& module, driver::HostBlock& block,
                       const std::vector<std::uint8_t>& picture) {
  const driver::DriverBlock b = block.view();
  std::uint8_t* line_buffer = machine.memory.at(b.line_buffer());
  const std::size_t line_bytes = 3 * static_cast<std::size_t>(b.source_width());
  bool ok = block.call(module, driver::DriverFunction::BeginJob) == 1;
  for (int pass = 0; ok && pass < b.pass_count(); ++pass) {
    ok = block.call(module, driver::DriverFunction::NextPass) == 1;
    for (int y = 0; ok && y < b.source_height(); ++y) {
      std::copy_n(picture.data() + y * line_bytes, line_bytes, line_buffer);
      ok = block.call(module, driver::DriverFunction::PutLine) == 1;
    }
  }
  return ok && block.call(module, driver::DriverFunction::EndJob) == 1;
}

}  // namespace bench
