#pragma once
// Source lines already in memory, one after the other: for tests, benchmarks and pictures the
// host holds whole.
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver_core/source_lines.h"

namespace driver {

class HeldLines final : public SourceLines {
 public:
  // `samples` holds `height` lines of 3 * `width` samples each.
  HeldLines(std::span<const std::uint8_t> samples, int width, int height)
      : samples_(samples), width_(width), height_(height) {}
  int width() const override { return width_; }
  int height() const override { return height_; }
  const std::uint8_t* line(int y) override {
    return samples_.data() + static_cast<std::size_t>(y) * 3 * static_cast<std::size_t>(width_);
  }

 private:
  std::span<const std::uint8_t> samples_;
  int width_;
  int height_;
};

}  // namespace driver
