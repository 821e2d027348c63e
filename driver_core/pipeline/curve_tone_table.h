#pragma once
// The curve tone table of the separation, band4 and direct-port printers: the light value of a
// sample is lifted by the brightness curve, pushed away from the middle by the contrast curve,
// lifted again, and turned into ink (0 no ink, 255 full ink).
#include <array>
#include <cstdint>

#include "driver_core/pipeline/tone_table.h"

namespace driver {

// Zero at both ends, rising steeply to 64 in the dark quarter-tones and falling slowly back.
extern const std::array<std::int16_t, 257> lift_curve;
// Positive below the middle (up to 32), zero at 127 and 128, negative above (down to -74), and 0
// again at 256.
extern const std::array<std::int16_t, 257> contrast_curve;

// a + brightness * lift_curve[a] / 99, unclamped. Settings outside 0..99 are clamped to it, so the
// curves are always read within 0..255.
std::int16_t tone_lift(std::int16_t a, std::int8_t brightness);
// a - contrast_curve[a] * contrast / 12, clamped to 0..255.
std::int16_t tone_stretch(std::int16_t a, std::int8_t contrast);

// Lift, stretch, lift, invert: ToneTable[i] = 255 - t.
void build_curve_tone_table(ToneTable& table, std::int8_t brightness, std::int8_t contrast);
// Lift, stretch, lift: ToneTable[i] = t, for printers that take light values (or that apply the
// table to darkness themselves).
void build_curve_light_table(ToneTable& table, std::int8_t brightness, std::int8_t contrast);

// Newsprint: every entry becomes 6 x its screen level (0..36), so a value v addresses its level
// in the screen table at byte offset 3 x v.
void quantise_for_screen(ToneTable& table);

}  // namespace driver
