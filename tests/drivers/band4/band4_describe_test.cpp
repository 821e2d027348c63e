/*
 * Checks what both band4 modules publish in the block, what they write to the console and how they
 * answer codes other than the printing ones. Band4Host describes the module once while it is
 * built, so tests that count messages or compare blocks either clear that output or include it.
 * The test without a console builds its own machine instead.
 */
#include <gtest/gtest.h>

#include "tests/drivers/band4/band4_host.h"

using namespace driver;
using namespace band4_test;

namespace {

// Copies the largest block size, not the module's own form, so a write past the end of the shorter
// form shows up too.
Bytes block_bytes(const HostBlock& b) { return {b.bytes(), b.bytes() + kMaxBlockSize}; }

class Band4Describe : public testing::TestWithParam<Band4Module> {};

TEST_P(Band4Describe, PublishesItsGroupsAndLeavesTheRestAsTheHostPassedIt) {
  Band4Host host(GetParam());
  // The host's first Describe has already written the block. Filling it again makes each byte that
  // the next call leaves alone recognizable as 0xFF.
  host.block.fill(0xFF);
  // Drops the banner from the host's construction, so exactly one is expected below.
  host.pc.clear();
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(host.pc.console(), "initialize printer\n\r");
  EXPECT_TRUE(host.pc.sent().empty());

  const DriverBlock b = host.block.view();
  EXPECT_EQ(b.x_resolution(), 120);
  EXPECT_EQ(b.y_resolution(), 120);
  EXPECT_EQ(b.page_width(), 1020);
  EXPECT_EQ(b.page_height(), 1320);
  EXPECT_EQ(b.pass_count(), 1);
  // Only the segment is compared; where the buffer lies inside it is the module's own affair.
  EXPECT_EQ(b.line_buffer().segment, host.module.segment());

  const struct {
    OptionList list;
    std::uint8_t kind;
    std::vector<std::string> texts;
  } lists[] = {
      {b.dither_options(), 1, {"Newsprint dither.", "Random dither."}},
      {b.color_options(), 1, {"Color output.", " ", " ", " "}},
      {b.status_messages(), 2, {"Now printing picture."}},
  };
  for (const auto& g : lists) {
    EXPECT_EQ(g.list.kind(), g.kind);
    EXPECT_EQ(g.list.selection(), 0);
    // Must stop on a wrong count, because the loop below indexes the texts that were read by the
    // expected number.
    ASSERT_EQ(g.list.count(), g.texts.size());
    const auto texts = read_list_texts(host.pc.machine.memory, g.list);
    for (std::size_t i = 0; i < g.texts.size(); ++i) EXPECT_EQ(texts[i], g.texts[i]);
  }
  const struct {
    NumericSetting setting;
    std::uint8_t maximum;
  } settings[] = {{b.black_level(), 50}, {b.contrast(), 99}, {b.brightness(), 99}};
  for (const auto& s : settings) {
    EXPECT_EQ(s.setting.kind(), 1);
    EXPECT_EQ(s.setting.value(), 0);
    EXPECT_EQ(s.setting.minimum(), 0);
    EXPECT_EQ(s.setting.maximum(), s.maximum);
  }
  // Not published: the positions, device_setting; and the earlier block form never touches the
  // paper list at 67..73.
  for (std::size_t at : {block_offset::x_position, block_offset::x_position + 1, block_offset::y_position,
                         block_offset::y_position + 1, block_offset::device_setting, block_offset::device_setting + 3})
    EXPECT_EQ(host.block.bytes()[at], 0xFF) << "byte " << at;
  for (std::size_t at = block_offset::paper_sizes; at < kMaxBlockSize; ++at)
    EXPECT_EQ(host.block.bytes()[at], 0xFF) << "byte " << at;

  // The second call starts from the module's own output instead of 0xFF, so a field that built on
  // its old value would differ.
  const Bytes first = block_bytes(host.block);
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(block_bytes(host.block), first) << "a second Describe gives the same block";
}

TEST_P(Band4Describe, KeepsOneConsoleHandleForEveryMessage) {
  Band4Host host(GetParam());  // described once already
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  ASSERT_EQ(host.call(DriverFunction::SelectPaper), 0);
  EXPECT_EQ(host.pc.machine.dos.console_opens, 1u) << "opened at the first Describe only";
  EXPECT_EQ(host.pc.machine.dos.console_closes, 0u) << "kept open while the module is loaded";
  // Two banners and one refusal came through the single open counted above, so the handle still
  // works after a repeated Describe.
  EXPECT_EQ(host.pc.console(), "initialize printer\n\rinitialize printer\n\r\nerror in function number to scanner\n");
}

TEST_P(Band4Describe, WithoutAConsoleTheMessagesAreDropped) {
  test_support::TestPc pc;
  // Has to be set before the first Describe, which is when the console is opened. Band4Host would
  // already have made that call.
  pc.machine.dos.console_available = false;
  LoadedModule module(pc.machine, GetParam().image());
  HostBlock block(pc.machine);
  // No handle has been opened at this point, and the refusal must still return 0.
  EXPECT_EQ(block.call(module, DriverFunction::SelectPaper), 0) << "before any Describe";
  EXPECT_EQ(block.call(module, DriverFunction::Describe), 1);
  EXPECT_EQ(block.call(module, DriverFunction::SelectPaper), 0);
  EXPECT_EQ(pc.console(), "");
}

TEST_P(Band4Describe, CodesBeyondEndJobAreRefusedWithTheMessage) {
  struct Case {
    std::uint16_t code;
    const char* console;
  };
  // 0x8000 and 0xFFFF are negative as signed words, so a signed comparison with the last code
  // alone would let them through to the table.
  const Case cases[] = {
      {3, ""},  // NextPass: succeeds, below
      {4, ""},  // Reserved4: refused without a word
      {6, "\nerror in function number to scanner\n"},  // SelectPaper
      {7, "\nerror in function number to scanner\n"},
      {0x8000, "\nerror in function number to scanner\n"},
      {0xFFFF, "\nerror in function number to scanner\n"},
  };
  for (const auto& k : cases) {
    // A new host for each code keeps one code's message or block changes out of the next case.
    Band4Host host(GetParam());
    host.pc.clear();
    const Bytes before = block_bytes(host.block);
    // Written directly because some of these codes have no named function. It changes the block
    // after the copy was taken.
    host.block.view().set_function_code(k.code);
    EXPECT_EQ(host.module.call(host.block.address()), k.code == 3 ? 1 : 0) << "code " << k.code;
    EXPECT_EQ(host.pc.console(), k.console) << "code " << k.code;
    EXPECT_TRUE(host.pc.sent().empty());
    Bytes after = block_bytes(host.block);
    // The first two bytes hold the function code the test itself wrote, so they are put back
    // before comparing.
    after[0] = before[0];
    after[1] = before[1];
    EXPECT_EQ(after, before) << "code " << k.code << " changes nothing in the block";
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, Band4Describe, testing::Values(kBand4g, kBand4i), module_name);

}  // namespace
