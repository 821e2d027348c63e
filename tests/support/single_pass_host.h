#pragma once
// A host for the single-pass modules in a small PC: the module loaded, a block described, jobs run
// line by line, and a printer that can be told to have Esc pressed after a number of bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver_core/host_block.h"
#include "driver_core/job_runner.h"
#include "driver_core/loaded_module.h"
#include "tests/support/test_pc.h"
#include "tests/support/vector_lines.h"

namespace single_pass_test {

using Bytes = std::vector<std::uint8_t>;

// Takes bytes into the capture like the scripted printer; after `esc_after` bytes the user presses
// Esc, so the driver's next byte is abandoned. The printer is busy while the Esc waits, so that a
// channel that looks at the keyboard only when the printer keeps it waiting sees it too.
class EscAfterPrinter final : public platform::PrinterDevice {
 public:
  EscAfterPrinter(platform::Machine& machine, Bytes& capture, std::size_t esc_after)
      : machine_(machine), capture_(capture), esc_after_(esc_after) {}
  std::uint8_t status_lines() override {
    const bool esc_waiting = received_ >= esc_after_ && machine_.keyboard.key_waiting();
    return (esc_waiting ? platform::PrinterCondition::busy_now() : platform::PrinterCondition::ready()).status_lines();
  }
  void strobe(std::uint8_t byte) override {
    capture_.push_back(byte);
    if (++received_ == esc_after_) machine_.keyboard.press(platform::kEsc);
  }

 private:
  platform::Machine& machine_;
  Bytes& capture_;
  std::size_t esc_after_;
  std::size_t received_ = 0;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<Bytes> lines;  // each 3 * width samples: plane 0, plane 1, plane 2

  // Every pixel the same.
  static Picture uniform(int width, int height, std::uint8_t s0, std::uint8_t s1, std::uint8_t s2) {
    Picture p{width, height, {}};
    Bytes line;
    for (std::uint8_t s : {s0, s1, s2}) line.insert(line.end(), static_cast<std::size_t>(width), s);
    p.lines.assign(static_cast<std::size_t>(height), line);
    return p;
  }
  // A mixed picture: ramps and stripes that differ per plane and line.
  static Picture mixed(int width, int height) {
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y) {
      Bytes line;
      for (int plane = 0; plane < 3; ++plane)
        for (int x = 0; x < width; ++x)
          line.push_back(static_cast<std::uint8_t>((x * (plane + 1) * 7 + y * 13 + ((x / 5 + y) % 3) * 60) & 0xFF));
      p.lines.push_back(line);
    }
    return p;
  }
};

struct Job {
  int output_width = 0, output_height = 0;
  std::int8_t color = 0;   // 0 full colour, 1 black and white, 2 black with undercolour
  std::int8_t dither = 1;  // 0 newsprint, 1 diffusion
  std::int16_t bits = 8;
  std::int8_t contrast = 0, brightness = 0;
  std::int16_t x_position = driver::position_default, y_position = driver::position_default;
  std::int8_t paper = 0;
};

struct SinglePassHost {
  explicit SinglePassHost(const driver::ModuleImage& image) : module(pc.machine, image), block(pc.machine) {
    block.fill(0);
    describe_result = call(driver::DriverFunction::Describe);
  }

  std::int16_t call(driver::DriverFunction f) { return block.call(module, f); }

  // The user's choices of `j` into the block.
  void choose(const Job& j) {
    driver::DriverBlock b = block.view();
    b.color_options().set_selection(j.color);
    b.dither_options().set_selection(j.dither);
    b.contrast().set_value(j.contrast);
    b.brightness().set_value(j.brightness);
    b.paper_sizes().set_selection(j.paper);
  }
  static driver::JobGeometry geometry(const Job& j) {
    return {j.output_width, j.output_height, j.x_position, j.y_position, j.bits};
  }

  std::int16_t begin(const Picture& p, const Job& j) {
    driver::DriverBlock b = block.view();
    b.set_source_width(static_cast<std::int16_t>(p.width));
    b.set_source_height(static_cast<std::int16_t>(p.height));
    b.set_output_width(static_cast<std::int16_t>(j.output_width));
    b.set_output_height(static_cast<std::int16_t>(j.output_height));
    b.set_bits_per_sample(j.bits);
    b.set_x_position(j.x_position);
    b.set_y_position(j.y_position);
    choose(j);
    return call(driver::DriverFunction::BeginJob);
  }

  std::int16_t put_line(const Bytes& line) {
    pc.machine.memory.write(block.view().line_buffer(), line.data(), static_cast<std::uint32_t>(line.size()));
    return call(driver::DriverFunction::PutLine);
  }

  // The whole job through the job runner; the bytes the printer took. Stops at the first 0 but
  // still ends the job.
  Bytes print(const Picture& p, const Job& j) {
    pc.clear();
    choose(j);
    test_support::VectorLines lines(p.lines, p.width);
    driver::JobRunner(module, block).run(lines, geometry(j));
    return pc.sent();
  }

  test_support::TestPc pc;
  driver::LoadedModule module;
  driver::HostBlock block;
  std::int16_t describe_result = 0;
};

// One option list as a single-pass module publishes it.
struct PublishedList {
  driver::OptionList list;
  std::uint8_t kind, selection;
  std::vector<std::string> texts;
};

// Checks each list's kind, selection and count, with its texts behind their far pointers.
inline void expect_published_lists(const SinglePassHost& host, const std::vector<PublishedList>& lists) {
  for (const auto& g : lists) {
    EXPECT_EQ(g.list.kind(), g.kind);
    EXPECT_EQ(g.list.selection(), g.selection);
    ASSERT_EQ(g.list.count(), g.texts.size());
    const auto texts = driver::read_list_texts(host.pc.machine.memory, g.list);
    for (std::size_t i = 0; i < g.texts.size(); ++i) EXPECT_EQ(texts[i], g.texts[i]);
  }
}

// Checks each list as expect_published_lists does, contrast and brightness offered at 0 in 0..99,
// and black_level and device_setting left as the host's 0xFF fill.
inline void expect_single_pass_groups(const SinglePassHost& host, const std::vector<PublishedList>& lists) {
  expect_published_lists(host, lists);
  const driver::DriverBlock b = host.block.view();
  for (driver::NumericSetting n : {b.contrast(), b.brightness()}) {
    EXPECT_EQ(n.kind(), 1);
    EXPECT_EQ(n.value(), 0);
    EXPECT_EQ(n.minimum(), 0);
    EXPECT_EQ(n.maximum(), 99);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(host.block.bytes()[driver::block_offset::black_level + i], 0xFF) << "black_level is not published";
    EXPECT_EQ(host.block.bytes()[driver::block_offset::device_setting + i], 0xFF) << "device_setting is not published";
  }
}

// "1B 49 30 '002' FF FF" style expected bytes, with the helpers of the test support.
inline Bytes hex(const std::string& text) { return test_support::bytes_of(text); }

}  // namespace single_pass_test
