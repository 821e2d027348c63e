#pragma once
// A resident program for tests: hooks interrupt 0x17 or 0x16, records what reaches it, and chains
// to the handler it found there, as a resident program on a PC does.
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace test_support {

struct ResidentRecorder {
  // One request as the hook saw it: the interrupt, AH and AL.
  struct Request {
    std::uint8_t vector, function, al;
    bool operator==(const Request&) const = default;
  };

  explicit ResidentRecorder(platform::Machine& m) : machine(m) {}

  void hook_printer() { hook(0x17, previous_printer); }
  void hook_keyboard() { hook(0x16, previous_keyboard); }

  platform::Machine& machine;
  platform::FarPtr previous_printer{}, previous_keyboard{};
  std::vector<Request> requests;  // in the order they came
  std::vector<std::uint8_t> printed;
  std::uint64_t printer_status_requests = 0;
  std::uint64_t keystroke_checks = 0;

 private:
  void hook(std::uint8_t vector, platform::FarPtr& previous) {
    previous = machine.interrupts.vector(vector);
    machine.interrupts.set_vector(vector, machine.interrupts.install_native(
                                              [this, vector, &previous](platform::Regs& r) {
                                                requests.push_back({vector, r.ah(), r.al()});
                                                if (vector == 0x17 && r.ah() == 0x00) printed.push_back(r.al());
                                                if (vector == 0x17 && r.ah() == 0x02) ++printer_status_requests;
                                                if (vector == 0x16 && r.ah() == 0x01) ++keystroke_checks;
                                                machine.interrupts.call_far(previous, r);
                                              },
                                              "resident hook"));
  }
};

}  // namespace test_support
