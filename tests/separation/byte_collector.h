#pragma once
// A byte channel for the dot generators under test: keeps what it is sent and refuses from byte
// number `refuse_at` on.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace separation {

struct Collector {
  std::vector<std::uint8_t> bytes;
  std::size_t refuse_at = SIZE_MAX;
  std::int16_t operator()(std::uint8_t b) {
    if (bytes.size() >= refuse_at) return 0;
    bytes.push_back(b);
    return 1;
  }
};

}  // namespace separation
