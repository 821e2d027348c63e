/*
 * Builds one summed-area table per channel of each picture, then compares the box means of the two
 * at every pixel. The cost per sample therefore does not grow with the radius. All channels share
 * one set of totals, so the results cover the whole picture.
 */
#include "tests/support/blurred_difference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace test_support {
namespace {

// Summed-area table of one channel: any box's sum in four look-ups.
class BoxSums {
 public:
  BoxSums(const host::Picture& p, int channel)
      : w_(p.width()), h_(p.height()), sum_((w_ + 1) * static_cast<std::size_t>(h_ + 1)) {
    for (int y = 0; y < h_; ++y) {
      std::int64_t row = 0;
      for (int x = 0; x < w_; ++x) {
        row += p.sample(x, y, channel);
        // Row 0 and column 0 keep their initial zeros, so boxes touching the top or left edge need
        // no special case.
        at(x + 1, y + 1) = at(x + 1, y) + row;
      }
    }
  }
  // Mean of the box of `radius` around (x, y), clipped at the edges.
  double mean(int x, int y, int radius) const {
    // The ends are exclusive: radius 1 at (0, 0) of a 4 x 4 picture gives 0 to 2 both ways, so the
    // sum is divided by 4, not 9.
    const int x0 = std::max(0, x - radius), x1 = std::min(w_, x + radius + 1);
    const int y0 = std::max(0, y - radius), y1 = std::min(h_, y + radius + 1);
    const std::int64_t s = get(x1, y1) - get(x0, y1) - get(x1, y0) + get(x0, y0);
    return static_cast<double>(s) / ((x1 - x0) * (y1 - y0));
  }

 private:
  std::int64_t& at(int x, int y) { return sum_[static_cast<std::size_t>(y) * (w_ + 1) + x]; }
  std::int64_t get(int x, int y) const { return sum_[static_cast<std::size_t>(y) * (w_ + 1) + x]; }
  // Must stay declared before sum_, whose size is computed from them.
  int w_, h_;
  std::vector<std::int64_t> sum_;
};

}  // namespace

BlurredDifference blurred_difference(const host::Picture& a, const host::Picture& b, int radius, double large) {
  BlurredDifference d;
  long n = 0, over = 0;
  double total = 0;
  for (int c = 0; c < host::Picture::plane_count; ++c) {
    const BoxSums sa(a, c), sb(b, c);
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const double diff = std::abs(sa.mean(x, y, radius) - sb.mean(x, y, radius));
        total += diff;
        d.largest = std::max(d.largest, diff);
        over += diff > large;
        ++n;
      }
  }
  // A picture without pixels yields 0 instead of dividing by zero.
  d.mean = n ? total / n : 0;
  d.share_large = n ? static_cast<double>(over) / n : 0;
  return d;
}

}  // namespace test_support
