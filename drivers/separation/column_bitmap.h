#pragma once
// ColumnBitmap: the walk across a page, made once at the page start and read by every raster
// line. Bit k is set where the accumulator reaches x_limit at dot k, that is where a source value
// ends; one more bit after the last dot marks the end of the line.
#include <cstddef>
#include <cstdint>

#include "drivers/separation/dot_generators.h"

namespace separation {

// The dots a walk across gives: for each source value, x_step is added and a dot counted again and
// again until the sum reaches x_limit (unsigned), then x_limit is taken off; every value gives at
// least one dot. A reduction across (x_step above x_limit) gives exactly one dot per value: taking
// x_limit off once per value would let the sum climb until it wraps. Counts no further than
// `limit` + 1.
constexpr std::uint32_t count_walk(std::uint16_t step, std::uint16_t limit_sum, std::uint16_t value_count,
                                   std::uint32_t limit) {
  if (step >= limit_sum) return value_count <= limit ? value_count : limit + 1;
  std::uint16_t acc = 0;
  std::uint32_t dots = 0;
  for (std::uint32_t i = 0; i < value_count; ++i) {
    do {
      if (dots == limit) return limit + 1;
      acc = static_cast<std::uint16_t>(acc + step);
      ++dots;
    } while (acc < limit_sum);
    acc = static_cast<std::uint16_t>(acc - limit_sum);
  }
  return dots;
}

template <std::size_t MaxDots>
struct ColumnBitmap {
  static constexpr std::size_t max_dots = MaxDots;
  std::uint8_t bits[MaxDots / 8 + 1];

  // Clears image_dots / 8 + 1 bytes and marks the end of every source value of a walk over
  // `image_dots` dots, then the stop mark at bit image_dots. At most MaxDots dots are walked; a
  // reduction across marks every dot, as count_walk gives it one dot per value.
  template <BitOrder Order>
  void build(std::uint16_t x_step, std::uint16_t x_limit, std::uint16_t image_dots) {
    using B = detail::Bits<Order>;
    const std::uint32_t dots = image_dots < MaxDots ? image_dots : MaxDots;
    for (std::uint32_t i = 0; i <= dots / 8; ++i) bits[i] = 0;
    std::uint16_t acc = 0;
    const bool reduced = x_step >= x_limit;  // every dot ends a value
    for (std::uint32_t k = 0; k < dots; ++k) {
      acc = static_cast<std::uint16_t>(acc + x_step);
      if (reduced || acc >= x_limit) {
        acc = static_cast<std::uint16_t>(acc - x_limit);
        bits[k / 8] = static_cast<std::uint8_t>(bits[k / 8] | B::bit(k % 8));
      }
    }
    bits[dots / 8] = static_cast<std::uint8_t>(bits[dots / 8] | B::bit(dots % 8));
  }

  template <BitOrder Order>
  bool marked(std::uint32_t k) const {
    return (bits[k / 8] & detail::Bits<Order>::bit(k % 8)) != 0;
  }

  // The source value of every dot of a raster line: dots take the current value one after
  // another, and where the bit of the dot that comes next is set the next value is taken. The walk
  // ends when the `value_count` values are used up, or at the stop mark of `image_dots`, whichever
  // comes first. Returns the dots walked; `dot_source` takes that many entries.
  template <BitOrder Order>
  std::uint16_t walk(std::uint16_t image_dots, std::uint16_t value_count, std::uint16_t* dot_source) const {
    const std::uint32_t dots = image_dots < MaxDots ? image_dots : MaxDots;
    std::uint32_t value = 0, k = 0;
    while (value < value_count && k < dots) {
      dot_source[k] = static_cast<std::uint16_t>(value);
      ++k;
      if (marked<Order>(k)) ++value;
    }
    return static_cast<std::uint16_t>(k);
  }
};

}  // namespace separation
