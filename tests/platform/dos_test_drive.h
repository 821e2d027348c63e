#pragma once
// A temporary directory tree as drive C: of a fresh machine, and DOS calls with their texts placed
// in the machine's memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine.h"
#include "tests/support/scratch_dir.h"

namespace dos_test {

namespace fs = std::filesystem;

// The tree is a folder of the test's own (tests/support/scratch_dir.h), removed with everything
// in it, permissions a test took away from its folders given back first.
class TempTree {
 public:
  explicit TempTree(const std::string& name) : scratch_(name) {}
  const fs::path& root() const { return scratch_.path(); }
  fs::path dir(const std::string& relative) const {
    fs::create_directories(root() / relative);
    return root() / relative;
  }
  fs::path file(const std::string& relative, const std::string& content = "") const {
    fs::create_directories((root() / relative).parent_path());
    std::ofstream(root() / relative, std::ios::binary) << content;
    return root() / relative;
  }

 private:
  test_support::ScratchDir scratch_;
};

// A machine whose drive C: is `root`, with a scratch segment for the texts DOS calls take.
struct DosPc {
  explicit DosPc(const fs::path& root) { machine.dos.map_drive(platform::Dos::kDriveC, root.string()); }

  // Interrupt 0x21 with AH = `function`, other registers from `r`, `text` at DS:DX.
  platform::Regs call(std::uint8_t function, const std::string& text = "", platform::Regs r = {}) {
    machine.memory.write(platform::FarPtr{0, scratch}, text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
    r.set_ah(function);
    r.ds = scratch;
    r.dx = 0;
    machine.int86(0x21, r);
    return r;
  }
  std::string current_directory(int drive = 0) {
    platform::Regs r;
    r.ax = 0x4700;
    r.set_dl(static_cast<std::uint8_t>(drive));
    r.ds = scratch;
    r.si = 0x200;
    machine.int86(0x21, r);
    if (r.carry) return "<error " + std::to_string(r.ax) + ">";
    return reinterpret_cast<const char*>(machine.memory.at(platform::FarPtr{0x200, scratch}));
  }

  platform::Machine machine;
  std::uint16_t scratch = machine.allocate_segment(0x1000);
};

}  // namespace dos_test
