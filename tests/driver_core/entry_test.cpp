/*
 * Calls a loaded test module through its entry point and checks what crosses the boundary between
 * host and module. A HostBlock in the PC's memory is filled with a pattern, the module is called
 * on its address, and the bytes are then compared to see what was copied back. The pattern makes
 * stray writes visible. Pointers the module publishes are followed through the same memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver_core/host_block.h"
#include "tests/driver_core/frame_test_module.h"
#include "tests/support/test_pc.h"

using namespace driver;
using test_support::TestPc;

namespace {

// Takes kMaxBlockSize bytes whatever the module's form, so a write past the end of a shorter block
// shows up too.
std::vector<std::uint8_t> block_bytes(const HostBlock& b) { return {b.bytes(), b.bytes() + kMaxBlockSize}; }

}  // namespace

class FunctionCodeOutsideTable : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(FunctionCodeOutsideTable, GivesTheMessageAndZeroWithTheBlockUnchanged) {
  TestPc pc;
  LoadedModule module(pc.machine, frame_test::image(BlockForm::Current));
  HostBlock block(pc.machine);
  block.fill(0x5A);
  block.view().set_function_code(GetParam());
  // Taken after the function code is set, so the code itself must survive the call as well.
  const auto before = block_bytes(block);

  EXPECT_EQ(module.call(block.address()), 0);
  EXPECT_EQ(block_bytes(block), before);
  EXPECT_EQ(pc.console(), "\nERROR in function number to printer\n");
  EXPECT_TRUE(pc.sent().empty());
}

// 0x8000 and 0xFFFF are negative as signed 16-bit numbers, so a signed upper-bound check alone
// would let them through.
INSTANTIATE_TEST_SUITE_P(Codes, FunctionCodeOutsideTable, ::testing::Values(7, 0x8000, 0xFFFF),
                         [](const auto& p) { return "code_" + std::to_string(p.param); });

TEST(ModuleEntry, CopiesBackExactlyTheBytesOfItsForm) {
  for (BlockForm form : {BlockForm::Current, BlockForm::Earlier}) {
    TestPc pc;
    LoadedModule module(pc.machine, frame_test::image(form));
    HostBlock block(pc.machine);
    block.fill(0xEE);
    ASSERT_EQ(block.call(module, DriverFunction::BeginJob), 1);
    const std::size_t size = block_size(form);
    EXPECT_EQ(block.bytes()[size - 1], 0xA5) << "the module's write comes back";
    for (std::size_t i = size; i < kMaxBlockSize; ++i) EXPECT_EQ(block.bytes()[i], 0xEE) << "byte " << i;
    // Starts at 2 because bytes 0 and 1 hold the function code, and stops before the last byte,
    // which the module writes.
    for (std::size_t i = 2; i < size - 1; ++i) EXPECT_EQ(block.bytes()[i], 0xEE) << "byte " << i;
  }
}

TEST(ModuleEntry, PublishedPointersLeadToTheTextsAndStayTheSame) {
  TestPc pc;
  LoadedModule module(pc.machine, frame_test::image(BlockForm::Current));
  HostBlock block(pc.machine);
  block.fill(0xFF);
  ASSERT_EQ(block.call(module, DriverFunction::Describe), 1);

  const auto dither = read_list_texts(pc.machine.memory, block.view().dither_options());
  const auto color = read_list_texts(pc.machine.memory, block.view().color_options());
  ASSERT_EQ(dither.size(), 2u);
  EXPECT_EQ(dither[0], "Newsprint");
  EXPECT_EQ(dither[1], "Diffusion ");
  ASSERT_EQ(color.size(), 3u);
  EXPECT_EQ(color[2], "Black");
  EXPECT_EQ(block.view().line_buffer().segment, module.segment());
  EXPECT_EQ(block.view().dither_options().strings().segment, module.segment());

  // A second Describe must reproduce the whole block, so the published pointers may not move
  // between calls.
  const auto first = block_bytes(block);
  ASSERT_EQ(block.call(module, DriverFunction::Describe), 1);
  EXPECT_EQ(block_bytes(block), first);
}

TEST(ModuleEntry, TwoLoadsAreIndependent) {
  TestPc pc;
  LoadedModule a(pc.machine, frame_test::image(BlockForm::Current));
  LoadedModule b(pc.machine, frame_test::image(BlockForm::Current));
  ASSERT_NE(a.segment(), b.segment());
  HostBlock block_a(pc.machine), block_b(pc.machine);
  ASSERT_EQ(block_a.call(a, DriverFunction::Describe), 1);
  ASSERT_EQ(block_b.call(b, DriverFunction::Describe), 1);

  const FarPtr buffer_a = block_a.view().line_buffer();
  const FarPtr buffer_b = block_b.view().line_buffer();
  // Equal offsets in different segments: each load has its own copy of the data. Filling 48 bytes
  // of the first buffer must leave the second at 0.
  EXPECT_EQ(buffer_a.offset, buffer_b.offset);
  EXPECT_NE(buffer_a.segment, buffer_b.segment);
  std::memset(pc.machine.memory.at(buffer_a), 0x77, 48);
  EXPECT_EQ(*pc.machine.memory.at(buffer_b), 0);
  EXPECT_EQ(read_list_texts(pc.machine.memory, block_b.view().color_options())[0], "Full");
}

TEST(ModuleEntry, RefusesABlockThatRunsPastTheEndOfMemory) {
  TestPc pc;
  LoadedModule module(pc.machine, frame_test::image(BlockForm::Current));
  const std::uint32_t top = platform::Memory::kSize;
  // Clears the area of the block used by the last call, so that its function code reads as 0.
  std::memset(pc.machine.memory.at(top - 80), 0, 80);

  EXPECT_EQ(module.call(FarPtr{0xFFFF, 0xFFFF}), 0);
  EXPECT_EQ(module.call(FarPtr{0xFFB7, 0xF000}), 0) << "one byte past the top";
  // F000:FFB6 is linear 0xFFFB6; the block's 74 bytes (0x4A) end at 0x100000, the top of memory.
  // Starting one byte higher, the block would end at 0x100001 and is refused.
  EXPECT_EQ(module.call(FarPtr{0xFFB6, 0xF000}), 1) << "ends exactly at the top";
  // The resolution found in the last 74 bytes shows that the accepted call really wrote its
  // results there.
  EXPECT_EQ(pc.machine.memory.read16(top - 74 + block_offset::x_resolution), 180);
}
