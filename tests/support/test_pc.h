#pragma once
// A small PC for tests: one parallel port (LPT1) with a scripted printer that captures every byte,
// and a host block. Tests add what else they need.
#include <cstdint>
#include <string>
#include <vector>

#include "driver_core/host_block.h"
#include "driver_core/loaded_module.h"
#include "platform/machine.h"
#include "platform/scripted_printer.h"

namespace test_support {

struct TestPc {
  // The plain machine, or one built from `board` (its cards, its drive C:), with LPT1 added.
  explicit TestPc(const platform::BoardDescription& board = {})
      : machine(board), port(machine.attach_parallel_port(0, platform::kLpt1Base, &printer)) {}

  // Every byte the printer has taken so far.
  const std::vector<std::uint8_t>& sent() {
    printer.flush();
    return capture.bytes;
  }
  void clear() {
    sent();
    capture.bytes.clear();
    machine.console.text.clear();
  }
  const std::string& console() const { return machine.console.text; }

  platform::Machine machine;
  platform::CaptureSink capture;
  platform::ScriptedPrinter printer{capture};
  platform::ParallelPort& port;
};

// Formats bytes as hex for readable failure messages.
std::string hex(const std::vector<std::uint8_t>& bytes, std::size_t from = 0, std::size_t count = SIZE_MAX);
// Parses "1B 49 30 '169' 00*128" style text: hex bytes, quoted runs of ASCII characters, and a
// hex byte repeated a decimal number of times.
std::vector<std::uint8_t> bytes_of(const std::string& text);
// Empty when equal; otherwise says where the first difference is, with a little context.
std::string first_difference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected);

}  // namespace test_support
