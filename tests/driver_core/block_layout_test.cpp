/*
 * Writes fields through a DriverBlock view and then reads the raw bytes beneath it, so a checked
 * field that moves or changes its byte order fails here. Three signed fields are also read back
 * through the view.
 */
#include <gtest/gtest.h>

#include "driver_core/driver_block.h"

using namespace driver;

TEST(DriverBlockLayout, FieldsLandAtTheirOffsetsLittleEndian) {
  DriverBlockBytes raw;
  DriverBlock b = raw.view();
  b.set_function_code(0x0102);
  b.set_page_width(1350);
  b.set_x_position(position_default);
  b.set_line_buffer({0x1234, 0xABCD});
  b.color_options().set_kind(0x1D);
  b.color_options().set_selection(-1);
  b.color_options().set_count(3);
  b.color_options().set_strings({0x0010, 0x2000});
  b.brightness().set(1, -5, 0, 99);
  b.paper_sizes().set_count(4);

  const std::uint8_t* p = raw.bytes;
  EXPECT_EQ(p[0], 0x02);
  EXPECT_EQ(p[1], 0x01);
  EXPECT_EQ(p[6] | (p[7] << 8), 1350);
  EXPECT_EQ(p[20], 0x00);  // position_default is 0x8300
  EXPECT_EQ(p[21], 0x83);
  EXPECT_EQ(std::vector<std::uint8_t>(p + 12, p + 16), (std::vector<std::uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
  // Kind, selection (-1 as 0xFF), count, then the far pointer with its offset before its segment.
  EXPECT_EQ(std::vector<std::uint8_t>(p + 41, p + 48), (std::vector<std::uint8_t>{0x1D, 0xFF, 3, 0x10, 0x00, 0x00, 0x20}));
  EXPECT_EQ(std::vector<std::uint8_t>(p + 63, p + 67), (std::vector<std::uint8_t>{1, 0xFB, 0, 99}));
  EXPECT_EQ(p[69], 4);
  EXPECT_EQ(b.color_options().selection(), -1);
  EXPECT_EQ(b.brightness().value(), -5);
  // 0x8300 is 33536 unsigned; read as a signed 16-bit value it is 33536 - 65536 = -32000.
  EXPECT_EQ(b.x_position(), -32000);
}
