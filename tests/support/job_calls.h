#pragma once
// A single-pass job call by call, for tests that look at each call's result and every byte:
// pictures written plane by plane, and BeginJob, NextPass, each line and EndJob in turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/io_bus.h"

#include "tests/support/single_pass_host.h"

namespace single_pass_test {

// A picture given plane by plane for each line: {{plane 0}, {plane 1}, {plane 2}}.
inline Picture planes(const std::vector<std::vector<Bytes>>& lines) {
  Picture p;
  p.width = static_cast<int>(lines.at(0).at(0).size());
  p.height = static_cast<int>(lines.size());
  for (const auto& line : lines) {
    Bytes l;
    for (const Bytes& plane : line) l.insert(l.end(), plane.begin(), plane.end());
    p.lines.push_back(l);
  }
  return p;
}

// What each call of one job returned, and every byte the printer took.
struct JobRun {
  std::int16_t begin = -1;
  std::vector<std::int16_t> lines;
  std::int16_t end = -1;
  Bytes sent;
};

// BeginJob, NextPass (unless told not to), every line, EndJob.
inline JobRun run_job(SinglePassHost& host, const Picture& p, const Job& j, bool next_pass = true) {
  host.pc.clear();
  JobRun r;
  r.begin = host.begin(p, j);
  if (next_pass) {
    EXPECT_EQ(host.call(driver::DriverFunction::NextPass), 1);
  }
  for (const Bytes& line : p.lines) r.lines.push_back(host.put_line(line));
  r.end = host.call(driver::DriverFunction::EndJob);
  r.sent = host.pc.sent();
  return r;
}

// Every call of `r` returned 1 and the printer took exactly `expected`.
inline void expect_job_sent(const JobRun& r, const Bytes& expected, const char* what) {
  EXPECT_EQ(r.begin, 1) << what;
  for (std::int16_t line : r.lines) EXPECT_EQ(line, 1) << what;
  EXPECT_EQ(r.end, 1) << what;
  EXPECT_EQ(test_support::first_difference(r.sent, expected), "") << what;
}

// The port register writes of one PutLine of `line`.
inline std::vector<platform::PortWrite> port_writes_of_line(SinglePassHost& host, const Bytes& line) {
  std::vector<platform::PortWrite> writes;
  host.pc.port.trace = &writes;
  EXPECT_EQ(host.put_line(line), 1);
  host.pc.port.trace = nullptr;
  return writes;
}

// Each byte written to the data register of the port at `base`, then `on` and `off` to its
// control register: one strobe pulse.
inline std::vector<platform::PortWrite> strobed(std::uint16_t base, std::initializer_list<std::uint8_t> bytes,
                                                std::uint8_t on, std::uint8_t off) {
  const std::uint16_t control = static_cast<std::uint16_t>(base + 2);
  std::vector<platform::PortWrite> out;
  for (std::uint8_t b : bytes) out.insert(out.end(), {{base, b}, {control, on}, {control, off}});
  return out;
}

}  // namespace single_pass_test
