#pragma once
// The four-ink colour ink-jet at 180 x 180 dpi on the printer BIOS: what the module publishes,
// its paper, and the bytes of its command stream.
#include <array>
#include <cstdint>
#include <string_view>

namespace jx730 {

constexpr std::int16_t kResolution = 180;       // dots per inch, across and down
constexpr int kMaxSourceWidth = 1024;           // samples per plane in the line buffer
constexpr int kMaxOutputWidth = 2448;           // dots across the widest paper (15-inch roll)

struct Paper {
  std::int16_t page_width;   // dots
  std::int16_t page_height;  // printed lines
};
constexpr std::array<Paper, 4> kPapers{{
    {1350, 1800},  // A size: 7.5 x 10 inches printable
    {1800, 2880},  // B size: 10 x 16
    {1620, 3240},  // 10-inch roll: 9 x 18
    {2448, 4896},  // 15-inch roll: 13.6 x 27.2
}};

constexpr std::array<std::string_view, 2> kDitherTexts{"Newsprint dither", "Diffusion dither"};
constexpr std::array<std::string_view, 3> kColorTexts{"Full color output ", "Black and white output ",
                                                      "Black with undercolor "};
constexpr std::array<std::string_view, 1> kStatusTexts{"Printing image ... "};
constexpr std::array<std::string_view, 4> kPaperTexts{"A size - 8.5x11 inches ", "B size - 11x17 inches ",
                                                      "10 inch wide roll paper ", "15 inch wide roll paper "};
constexpr std::string_view kBanner{"Sharp JX-730 printer driver installed.\r\n"};
constexpr std::string_view kFunctionError{"\nERROR in function number to printer\n"};

// color_options entries.
enum ColorMode : std::int8_t { kFullColor = 0, kBlackAndWhite = 1, kBlackWithUndercolor = 2 };

// What Describe publishes.
struct Published {
  static constexpr auto& dither = kDitherTexts;
  static constexpr auto& color = kColorTexts;
  static constexpr auto& status = kStatusTexts;
  static constexpr auto& paper = kPaperTexts;
  static constexpr auto& banner = kBanner;
  static constexpr auto& function_error = kFunctionError;
  static constexpr std::int16_t resolution = kResolution;
  static constexpr std::int8_t default_dither = 1;  // diffusion
  static constexpr std::int8_t default_color = kFullColor;
  static constexpr std::int8_t default_paper = 0;   // A size
};

// Commands.
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kInkBlock = 'I';      // ESC 'I' code n2 n1 n0 data: one ink of one line
constexpr std::uint8_t kGroupAdvance = 'A';  // ESC 'A': print the group of four lines, move the paper
// The code byte of an ink block: the line's position in its group ('0'..'3') + 4 * ink.
constexpr std::uint8_t kFirstLine = '0';
constexpr std::uint8_t kLastLine = '3';
constexpr std::uint8_t ink_code(std::uint8_t line_group, int ink) { return static_cast<std::uint8_t>(line_group + 4 * ink); }

// Inks: 0 black; 1, 2 and 3 carry the densities of source planes 1, 2 and 0.
constexpr int kBlackInk = 0;
// Under black, plane 1's ink stays on the even pixels of each byte and plane 0's on the odd ones.
constexpr std::uint8_t kEvenPixels = 0xAA;  // pixels 0, 2, 4, 6 (bit 7 is the leftmost)
constexpr std::uint8_t kOddPixels = 0x55;

}  // namespace jx730
