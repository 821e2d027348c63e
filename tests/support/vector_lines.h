#pragma once
// Source lines held as one byte vector each (3 * width samples), for the job runner in tests.
#include <cstdint>
#include <vector>

#include "driver_core/source_lines.h"

namespace test_support {

class VectorLines final : public driver::SourceLines {
 public:
  VectorLines(const std::vector<std::vector<std::uint8_t>>& lines, int width) : lines_(lines), width_(width) {}
  int width() const override { return width_; }
  int height() const override { return static_cast<int>(lines_.size()); }
  const std::uint8_t* line(int y) override { return lines_[static_cast<std::size_t>(y)].data(); }

 private:
  const std::vector<std::vector<std::uint8_t>>& lines_;
  int width_;
};

}  // namespace test_support
