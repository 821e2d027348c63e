#pragma once
// Checks of what a module published in the block: numbered fields against the values expected,
// the four bytes of a setting group, and one source line made of its three planes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "driver_core/driver_block.h"

namespace test_support {

struct PublishedField {
  const char* what;
  int actual, expected;
};

inline void expect_fields(std::initializer_list<PublishedField> fields) {
  for (const PublishedField& f : fields) EXPECT_EQ(f.actual, f.expected) << f.what;
}

// The kind, value, minimum and maximum bytes of the setting at `offset`.
inline std::vector<std::uint8_t> setting_bytes(driver::DriverBlock b, std::size_t offset) {
  return {b.bytes() + offset, b.bytes() + offset + 4};
}

// A source line: planes 0, 1 and 2 one after the other.
inline std::vector<std::uint8_t> line_of(const std::vector<std::uint8_t>& p0, const std::vector<std::uint8_t>& p1,
                                         const std::vector<std::uint8_t>& p2) {
  std::vector<std::uint8_t> l = p0;
  l.insert(l.end(), p1.begin(), p1.end());
  l.insert(l.end(), p2.begin(), p2.end());
  return l;
}

}  // namespace test_support
