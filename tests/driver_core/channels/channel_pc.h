#pragma once
// A small PC with a bare data segment holding only the ModuleFrame: enough for the channels.
#include <cstdint>
#include <new>

#include "driver_core/module_image.h"
#include "tests/support/test_pc.h"

namespace channel_test {

struct ChannelPc : test_support::TestPc {
  ChannelPc() : segment(machine.allocate_segment(sizeof(driver::ModuleFrame))) {
    ::new (machine.memory.at(platform::FarPtr{0, segment})) driver::ModuleFrame();
  }
  driver::ModuleEnv env() { return driver::ModuleEnv(machine, segment, driver::BlockForm::Current); }
  std::uint16_t segment;
};

constexpr std::uint32_t kRound = 0x10000;  // status polls before a polling channel looks at the keyboard

}  // namespace channel_test
