// drv_dotmatrix call by call, with every byte written out: what Describe and SelectPaper leave in
// the block, whole jobs on tiny pictures (the set-up, the bands of eight dot rows, the rows of an
// open band at EndJob, the form feed), the diffusion's own rules where a few pixels show them,
// the sample depths and tone settings, and an Esc at each place a job can be left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/job_calls.h"
#include "tests/support/module_images.h"
#include "tests/support/single_pass_host.h"

namespace {

using namespace driver;
using namespace single_pass_test;
using test_support::first_difference;

const std::string kSetUp = "1B 40 1B 41 08 ";  // ESC @, ESC A 8

// ESC L with n little-endian, the n column bytes given, CR LF.
std::string band(int n, const std::string& columns) {
  char count[16];
  std::snprintf(count, sizeof count, "%02X %02X ", n & 0xFF, n >> 8);
  return "1B 4C " + std::string(count) + columns + " 0D 0A ";
}

std::string repeated(int count, const char* byte) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::string(byte) + " ";
  return s;
}

// A picture whose three planes are equal, given as grey values line by line.
Picture grey(const std::vector<Bytes>& lines) {
  std::vector<std::vector<Bytes>> p;
  for (const Bytes& l : lines) p.push_back({l, l, l});
  return planes(p);
}

struct GoldenJob {
  const char* what;
  Picture picture;
  Job job;
  std::string expected;
};

TEST(DotMatrixGoldenDescribe, PublishesEntryZeroAndLeavesWhatItDoesNotUse) {
  SinglePassHost host(drv_dotmatrix_image());
  host.block.fill(0xFF);
  host.pc.clear();
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(host.pc.console(), "");
  EXPECT_TRUE(host.pc.sent().empty());
  const DriverBlock b = host.block.view();
  const std::uint8_t* raw = host.block.bytes();
  // A size at 120 x 72 dots per inch, one pass.
  EXPECT_EQ(b.x_resolution(), 120);
  EXPECT_EQ(b.y_resolution(), 72);
  EXPECT_EQ(b.page_width(), 960);
  EXPECT_EQ(b.page_height(), 720);
  EXPECT_EQ(b.pass_count(), 1);
  EXPECT_EQ(b.line_buffer().segment, host.module.segment());
  expect_published_lists(host, {
                                   {b.dither_options(), 0, 0, {"No dither selection available."}},
                                   {b.color_options(), 0, 0, {"Black output"}},
                                   {b.status_messages(), 2, 0, {"Printing image."}},
                                   {b.paper_sizes(), 0x0D, 0, {"A size  8.5x11 inches.", "B size  17x11 inches."}},
                               });
  struct Setting {
    const char* name;
    NumericSetting n;
    std::uint8_t kind, value, minimum, maximum;
  };
  for (const Setting& s : {Setting{"black_level", b.black_level(), 2, 0, 0, 0},
                           Setting{"contrast", b.contrast(), 1, 0, 0, 99},
                           Setting{"brightness", b.brightness(), 1, 0, 0, 99}}) {
    EXPECT_EQ(s.n.kind(), s.kind) << s.name;
    EXPECT_EQ(static_cast<std::uint8_t>(s.n.value()), s.value) << s.name;
    EXPECT_EQ(s.n.minimum(), s.minimum) << s.name;
    EXPECT_EQ(s.n.maximum(), s.maximum) << s.name;
  }
  // device_setting and both positions come back as the host passed them.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(raw[block_offset::device_setting + i], 0xFF) << i;
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(raw[block_offset::x_position + i], 0xFF) << i;
    EXPECT_EQ(raw[block_offset::y_position + i], 0xFF) << i;
  }
  // Again after the host chose B size: entry 0 and the same pointers.
  const FarPtr paper_strings = b.paper_sizes().strings(), line_buffer = b.line_buffer();
  host.block.view().paper_sizes().set_selection(1);
  ASSERT_EQ(host.call(DriverFunction::SelectPaper), 1);
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(b.paper_sizes().selection(), 0);
  EXPECT_EQ(b.page_width(), 960);
  EXPECT_EQ(b.paper_sizes().strings(), paper_strings);
  EXPECT_EQ(b.line_buffer(), line_buffer);
}

TEST(DotMatrixGoldenDescribe, SelectPaperPutsTheCommonGeometryBackBeforeLookingAtTheEntry) {
  // Resolutions and page height are the same for both entries and are written first; only the
  // width depends on the entry, and a refused entry leaves the width alone.
  struct Case {
    const char* what;
    std::int8_t entry;
    std::int16_t result, page_width;
  };
  const Case cases[] = {
      {"A size", 0, 1, 960},
      {"B size", 1, 1, 1632},
      {"entry 2", 2, 0, 7},
      {"entry -1", -1, 0, 7},
  };
  for (const Case& c : cases) {
    SinglePassHost host(drv_dotmatrix_image());
    DriverBlock b = host.block.view();
    b.set_x_resolution(3);
    b.set_y_resolution(4);
    b.set_page_width(7);
    b.set_page_height(8);
    b.paper_sizes().set_selection(c.entry);
    EXPECT_EQ(host.call(DriverFunction::SelectPaper), c.result) << c.what;
    EXPECT_EQ(b.x_resolution(), 120) << c.what;
    EXPECT_EQ(b.y_resolution(), 72) << c.what;
    EXPECT_EQ(b.page_height(), 720) << c.what;
    EXPECT_EQ(b.page_width(), c.page_width) << c.what;
  }
}

}  // namespace
