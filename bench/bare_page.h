#pragma once
// The bare floor of a page: what printing a page costs with no emulated machine, no module and no
// channel. Every output line takes its source line by plain integer stepping down the page, each
// plane is replicated across by stepping too and diffused with four weights on ints (right 7/16,
// below left 3/16, below 5/16, below right 1/16), eight dots are packed a byte, and every byte is
// stored into a printer-sized buffer that a counting sink takes when full.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/byte_sink.h"

namespace bench_support {

struct BarePage {
  int source_width, source_height, output_width, output_height;
  int passes;           // 1: every plane on every line (a single-pass page); else one plane a pass
  int extra_bytes = 0;  // command bytes per printed plane, stored as zeros
};

class BarePrinter {
 public:
  explicit BarePrinter(const BarePage& page)
      : page_(page), errors_(2, std::vector<int>(static_cast<std::size_t>(page.output_width) + 2)),
        column_(static_cast<std::size_t>(page.output_width)) {
    for (int x = 0; x < page.output_width; ++x)
      column_[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(static_cast<long>(x) * page.source_width / page.output_width);
  }

  // One page of the three-plane `picture` (source lines in line-buffer layout) into `sink`.
  void print(const std::vector<std::uint8_t>& picture, platform::ByteSink& sink) {
    const BarePage& p = page_;
    const std::size_t line_bytes = static_cast<std::size_t>(p.source_width) * 3;
    for (int pass = 0; pass < p.passes; ++pass) {
      for (int y = 0; y < p.output_height; ++y) {
        const std::uint8_t* line = picture.data() + line_bytes * static_cast<std::size_t>(
                                                                   static_cast<long>(y) * p.source_height / p.output_height);
        for (int plane = 0; plane < 3; ++plane) {
          if (p.passes > 1 && plane != pass % 3) continue;
          for (int i = 0; i < p.extra_bytes; ++i) put(0, sink);
          diffuse(line + static_cast<std::size_t>(plane) * p.source_width, sink);
        }
      }
    }
    if (fill_) sink.write(buffer_.data(), fill_);
    fill_ = 0;
  }

 private:
  void put(std::uint8_t byte, platform::ByteSink& sink) {
    buffer_[fill_++] = byte;
    if (fill_ == buffer_.size()) {
      sink.write(buffer_.data(), fill_);
      fill_ = 0;
    }
  }

  void diffuse(const std::uint8_t* plane, platform::ByteSink& sink) {
    const int w = page_.output_width;
    const int* here = errors_[row_].data();
    int* below = errors_[row_ ^ 1].data();
    std::fill(below, below + w + 2, 0);
    int right = 0;  // what the dot to the left passes on
    unsigned byte = 0;
    for (int x = 0; x < w; ++x) {
      const int v = plane[column_[static_cast<std::size_t>(x)]] + here[x + 1] + right;
      const bool dot = v >= 128;
      const int e = v - (dot ? 255 : 0);
      right = e * 7 >> 4;
      below[x] += e * 3 >> 4;
      below[x + 1] += e * 5 >> 4;
      below[x + 2] = e >> 4;
      byte = (byte << 1) | dot;
      if ((x & 7) == 7) {
        put(static_cast<std::uint8_t>(byte), sink);
        byte = 0;
      }
    }
    if (w % 8) put(static_cast<std::uint8_t>(byte << (8 - w % 8)), sink);
    row_ ^= 1;
  }

  BarePage page_;
  std::vector<std::vector<int>> errors_;
  std::vector<std::uint16_t> column_;  // the source sample of every output column
  int row_ = 0;
  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t fill_ = 0;
};

}  // namespace bench_support
