#pragma once
// The 256-entry table every 8-bit light value passes through on its way to the halftone: a fixed
// brightness curve scaled by the brightness setting (plus a colour-mode lift), the contrast
// stretch around the middle, and, where the printer puts ink on paper, the turn to ink density.
#include <array>
#include <cstdint>

namespace driver {

// Zero at both ends, rising to 130 in the dark mid-tones. Entry 1 is -1.
inline constexpr std::array<std::int16_t, 256> brightness_curve{
    0,   -1,  30,  48,  60,  76,  83,  88,  92,  96,  99,  102, 105, 107, 110, 112,  //
    113, 115, 116, 118, 119, 120, 121, 122, 123, 124, 125, 125, 126, 127, 127, 127,  //
    128, 128, 129, 129, 129, 129, 130, 130, 130, 130, 130, 130, 130, 130, 130, 130,  //
    130, 130, 130, 130, 130, 130, 129, 129, 129, 129, 129, 128, 128, 128, 128, 127,  //
    127, 127, 126, 126, 126, 126, 125, 125, 124, 124, 124, 123, 123, 122, 122, 122,  //
    121, 121, 120, 120, 119, 119, 119, 118, 118, 117, 117, 116, 116, 115, 115, 114,  //
    114, 113, 112, 112, 111, 111, 110, 110, 109, 109, 108, 107, 107, 106, 106, 105,  //
    105, 104, 103, 103, 102, 102, 101, 100, 100, 99,  98,  98,  97,  97,  96,  95,   //
    95,  94,  93,  93,  92,  91,  91,  90,  89,  89,  88,  87,  87,  86,  85,  85,   //
    84,  83,  83,  82,  81,  81,  80,  79,  78,  78,  77,  76,  76,  75,  74,  74,   //
    73,  72,  71,  71,  70,  69,  69,  68,  67,  66,  66,  65,  64,  63,  63,  62,   //
    61,  60,  60,  59,  58,  57,  57,  56,  55,  54,  54,  53,  52,  51,  51,  50,   //
    49,  48,  48,  47,  46,  45,  45,  44,  43,  42,  42,  41,  40,  39,  38,  38,   //
    37,  36,  35,  35,  34,  33,  32,  31,  31,  30,  29,  28,  27,  27,  26,  25,   //
    24,  23,  23,  22,  21,  20,  19,  19,  18,  17,  16,  15,  15,  14,  13,  12,   //
    11,  11,  10,  9,   8,   7,   7,   6,   5,   4,   3,   2,   2,   1,   0,   0,    //
};

struct ToneTable {
  std::uint8_t entry[256];
};

// The fixed lift a colour mode adds on top of the brightness setting, as a share of the curve.
enum class CurveLift : std::uint8_t {
  none,
  eighth,     // curve shifted right arithmetically by 3
  sixteenth,  // curve shifted right arithmetically by 4
  half,       // curve divided by 2, truncating toward zero
};

// How a driver shapes its table for the colour mode of the job.
struct ToneShape {
  CurveLift lift;
  bool invert;  // true: the table gives ink density (255 - t) rather than light
};

// Rebuilds the table from the contrast and brightness values (read as signed bytes) and the shape.
void build_tone_table(ToneTable& table, std::int8_t contrast, std::int8_t brightness, ToneShape shape);

}  // namespace driver
