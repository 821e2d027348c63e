#pragma once
// What the two continuous-tone members share as printers on the single-pass frame: commands
// quiet through the BIOS and raster lines as bursts to the port of `printer_number` (read at every
// BeginJob), header bytes whose results are ignored, and the end of a job that puts the driver's
// placement back. Each member names these in its own table of hooks.
#include <cstddef>
#include <cstdint>

#include "driver_core/channels/channels.h"

namespace direct_port {

using ContoneChannel = driver::QuietBiosWithBurst;

// At BeginJob: the burst goes to the port of the job's printer.
inline constexpr auto set_up_contone_channel = [](driver::ModuleEnv& env, ContoneChannel::State& state) {
  state.port_base = driver::printer_port_base(env);
};

// Every byte is waited for; its result does not count.
template <std::size_t N>
inline void send_ignored(const ContoneChannel& put, const std::uint8_t (&bytes)[N]) {
  for (std::uint8_t b : bytes) put(b);
}

// EndJob: `trailer()` when a job was begun (a job whose geometry BeginJob refused sent nothing
// and gets nothing), then position_default back in both positions.
template <class Page, class Trailer>
inline std::int16_t end_job_and_place(Page& p, std::uint16_t& job_open, Trailer&& trailer) {
  const std::int16_t result = job_open ? trailer() : 1;
  job_open = 0;
  p.stage.open = 0;
  p.block.set_x_position(driver::position_default);
  p.block.set_y_position(driver::position_default);
  return result;
}

}  // namespace direct_port
