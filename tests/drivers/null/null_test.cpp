/*
 * Loads the null driver and compares the whole host block before and after a call, with the
 * console. Describe may change just the bytes listed in the test; the other codes tried must
 * return 0 and change nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver_core/host_block.h"
#include "tests/support/module_images.h"
#include "tests/support/test_pc.h"

using namespace driver;

namespace {

std::vector<std::uint8_t> block_bytes(const HostBlock& b) { return {b.bytes(), b.bytes() + kMaxBlockSize}; }

}  // namespace

TEST(NullDriver, DescribeChangesExactlyItsFields) {
  test_support::TestPc pc;
  LoadedModule module(pc.machine, drv_null_image());
  HostBlock block(pc.machine);
  block.fill(0xFF);
  std::vector<std::uint8_t> expected = block_bytes(block);
  // Writes consecutive bytes from offset on. Words are low byte first, so 0x00, 0x04 is a page
  // size of 1024.
  auto set = [&](std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) expected[offset++] = b;
  };
  set(block_offset::function_code, {0, 0});
  set(block_offset::x_resolution, {100, 0, 100, 0, 0x00, 0x04, 0x00, 0x04, 1, 0});  // resolutions, page, passes
  set(block_offset::dither_options, {2, 0, 0});
  set(block_offset::color_options, {2});
  set(block_offset::status_messages, {0, 0, 0});
  set(block_offset::contrast, {2});
  set(block_offset::brightness, {2});
  set(block_offset::paper_sizes, {2});

  EXPECT_EQ(block.call(module, DriverFunction::Describe), 1);
  // Bytes that were not set above are still expected to be 0xFF, so a stray write by Describe
  // shows up here.
  EXPECT_EQ(test_support::hex(block_bytes(block)), test_support::hex(expected));
  EXPECT_TRUE(pc.console().empty());
}

TEST(NullDriver, EveryOtherCodeReturnsZeroSilentlyWithTheBlockUntouched) {
  test_support::TestPc pc;
  LoadedModule module(pc.machine, drv_null_image());
  HostBlock block(pc.machine);
  for (std::uint16_t code : {1, 2, 3, 4, 5, 6, 9, 0xFFFF}) {
    block.fill(0xFF);
    // The code goes in before the snapshot, so the two copies can be compared whole.
    block.view().set_function_code(code);
    const auto before = block_bytes(block);
    EXPECT_EQ(module.call(block.address()), 0) << "code " << code;
    EXPECT_EQ(block_bytes(block), before) << "code " << code;
  }
  // Checked after the loop, so one look covers the output of all the codes.
  EXPECT_TRUE(pc.console().empty());
  EXPECT_TRUE(pc.sent().empty());
}
