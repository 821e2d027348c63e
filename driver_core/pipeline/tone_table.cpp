#include "driver_core/pipeline/tone_table.h"

#include "driver_core/pipeline/fixed_point.h"

namespace driver {

namespace {

constexpr std::int16_t lift_of(CurveLift lift, std::int16_t b) {
  switch (lift) {
    case CurveLift::eighth: return static_cast<std::int16_t>(b >> 3);
    case CurveLift::sixteenth: return static_cast<std::int16_t>(b >> 4);
    case CurveLift::half: return static_cast<std::int16_t>(b / 2);
    case CurveLift::none: break;
  }
  return 0;
}

}  // namespace

void build_tone_table(ToneTable& table, std::int8_t contrast, std::int8_t brightness, ToneShape shape) {
  // The published contrast range 0..99 maps onto 0..127: the values at or below c go to 0 and
  // those at or above 255 - c to 255, the rest are stretched over the full range.
  const std::int16_t c = mul_div_round(contrast, 127, 99);
  const std::int16_t high = static_cast<std::int16_t>(255 - c);
  const std::int16_t span = static_cast<std::int16_t>(255 - 2 * c);
  for (int i = 0; i < 256; ++i) {
    const std::int16_t b = brightness_curve[static_cast<std::size_t>(i)];
    const std::int16_t v = static_cast<std::int16_t>(i + lift_of(shape.lift, b) + mul_div_round(brightness, b, 99));
    std::int16_t t;
    if (v >= high)
      t = 255;
    else if (v <= c)
      t = 0;
    else
      t = mul_div_round(static_cast<std::int16_t>(v - c), 255, span);
    table.entry[i] = static_cast<std::uint8_t>(shape.invert ? 255 - t : t);
  }
}

}  // namespace driver
