/*
 * Calls the JX-730 module's functions through a host block in emulated memory and checks the
 * return value, the console text and the block itself. Each test prepares the block, takes a byte
 * copy where it needs one, makes the call and compares. Host calls store the function code in the
 * block's first two bytes, so comparisons across a call put those bytes back first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/drivers/jx730/jx730_host.h"

using namespace driver;
using namespace jx730_test;

namespace {

// Copies all kMaxBlockSize bytes, so a comparison also catches a write to a field that the test
// does not name.
Bytes block_bytes(const HostBlock& b) { return {b.bytes(), b.bytes() + kMaxBlockSize}; }

}  // namespace

TEST(Jx730Describe, PublishesItsGroupsAndLeavesTheOthers) {
  Jx730Host host;
  host.block.fill(0xFF);
  host.pc.clear();
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(host.pc.console(), "Sharp JX-730 printer driver installed.\r\n");
  EXPECT_TRUE(host.pc.sent().empty());

  const DriverBlock b = host.block.view();
  EXPECT_EQ(b.x_resolution(), 180);
  EXPECT_EQ(b.y_resolution(), 180);
  // At 180 dots per inch this is 7.5 by 10 inches (1350 / 180 and 1800 / 180), the same page that
  // SelectPaper sets for entry 0.
  EXPECT_EQ(b.page_width(), 1350);
  EXPECT_EQ(b.page_height(), 1800);
  EXPECT_EQ(b.pass_count(), 1);
  EXPECT_EQ(host.block.bytes()[20], 0x00);
  EXPECT_EQ(host.block.bytes()[21], 0x83);
  EXPECT_EQ(b.y_position(), position_default);
  EXPECT_EQ(b.line_buffer().segment, host.module.segment());

  expect_single_pass_groups(host, {
      {b.dither_options(), 1, 1, {"Newsprint dither", "Diffusion dither"}},
      {b.color_options(), 1, 0, {"Full color output ", "Black and white output ", "Black with undercolor "}},
      {b.status_messages(), 0, 0, {"Printing image ... "}},
      {b.paper_sizes(), 1, 0,
       {"A size - 8.5x11 inches ", "B size - 11x17 inches ", "10 inch wide roll paper ", "15 inch wide roll paper "}},
  });

  const Bytes first = block_bytes(host.block);
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(block_bytes(host.block), first) << "a second Describe gives the same block";
}

TEST(Jx730SelectPaper, SetsThePageOfEachEntryAndRefusesOthers) {
  struct Case {
    std::int8_t entry;
    std::int16_t result, width, height;
  };
  const Case cases[] = {{0, 1, 1350, 1800}, {1, 1, 1800, 2880}, {2, 1, 1620, 3240},
                        {3, 1, 2448, 4896}, {4, 0, 777, 888},   {-1, 0, 777, 888}};
  for (const auto& k : cases) {
    Jx730Host host;
    // 777 and 888 belong to no paper entry, so finding them after the call proves that a refused
    // entry left the page size alone.
    host.block.view().set_page_width(777);
    host.block.view().set_page_height(888);
    host.block.view().paper_sizes().set_selection(k.entry);
    const Bytes before = block_bytes(host.block);
    EXPECT_EQ(host.call(DriverFunction::SelectPaper), k.result) << "entry " << int(k.entry);
    EXPECT_EQ(host.block.view().page_width(), k.width);
    EXPECT_EQ(host.block.view().page_height(), k.height);
    Bytes after = block_bytes(host.block);
    // The bytes that may change are copied back from the earlier snapshot; a difference that
    // remains is a write outside the function code and the page size.
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, block_offset::page_width, block_offset::page_width + 1,
                          block_offset::page_height, block_offset::page_height + 1})
      after[i] = before[i];
    EXPECT_EQ(after, before) << "nothing but the function code and the page size changes";
  }
}

TEST(Jx730Functions, PassCodesDoNothingAndUnknownCodesComplain) {
  Jx730Host host;
  for (auto f : {DriverFunction::NextPass, DriverFunction::Reserved4}) {
    host.pc.clear();
    const Bytes before = block_bytes(host.block);
    EXPECT_EQ(host.call(f), 1);
    Bytes after = block_bytes(host.block);
    after[0] = before[0];
    after[1] = before[1];
    EXPECT_EQ(after, before);
    EXPECT_TRUE(host.pc.sent().empty());
    EXPECT_TRUE(host.pc.console().empty());
  }
  host.pc.clear();
  // The code is stored by hand and the module called directly, because 7 is passed as a plain
  // number and not as a DriverFunction.
  host.block.view().set_function_code(7);
  EXPECT_EQ(host.module.call(host.block.address()), 0);
  EXPECT_EQ(host.pc.console(), "\nERROR in function number to printer\n");
}
