#pragma once
// The escape-sequence raster colour ink-jet at 180 dpi on the printer BIOS: what the module
// publishes, and the commands of its raster language.
#include <array>
#include <cstdint>
#include <string_view>

namespace paintjet {

constexpr std::int16_t kResolution = 180;  // dots per inch, across and down
constexpr std::int16_t kPageWidth = 1440;  // 8 inches, for both paper entries
constexpr std::int16_t kPageHeight = 1710; // 9.5 inches
constexpr int kMaxSourceWidth = 1440;      // samples per plane in the line buffer
constexpr int kMaxOutputWidth = 1440;      // dots across

constexpr std::array<std::string_view, 2> kDitherTexts{"Newsprint dither.", "Diffusion dither."};
constexpr std::array<std::string_view, 2> kColorTexts{"Full color output", "Black and white output"};
constexpr std::array<std::string_view, 1> kStatusTexts{"Single pass printer"};
constexpr std::array<std::string_view, 2> kPaperTexts{"8.5x11 inch paper", "8.5x11 inch transparency"};
constexpr std::string_view kBanner{"HP PaintJet printer driver installed.\r\n"};
constexpr std::string_view kFunctionError{"\nERROR in function number to printer\n"};

// color_options and paper_sizes entries.
enum ColorMode : std::int8_t { kFullColor = 0, kBlackAndWhite = 1 };
enum PaperEntry : std::int8_t { kPlainPaper = 0, kTransparency = 1 };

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
  static constexpr std::int8_t default_paper = kPlainPaper;
};

constexpr std::uint8_t kEsc = 0x1B;
// Commands; those with a number take it in ASCII decimal between the prefix and the final letter.
constexpr std::uint8_t kTransparencyMode[] = {kEsc, '&', 'k', '3', 'W'};  // ESC & k 3 W: print on transparency
constexpr std::uint8_t kRasterResolution[] = {kEsc, '*', 't'};            // ESC * t n R: dots per inch
constexpr std::uint8_t kPlanesPerRow[] = {kEsc, '*', 'r'};                // ESC * r n U: 3 colour planes or 1
constexpr std::uint8_t kRasterWidth[] = {kEsc, '*', 'r'};                 // ESC * r n S: dots per row
constexpr std::uint8_t kHorizontalPosition[] = {kEsc, '&', 'a'};          // ESC & a n H: decipoints from the margin
constexpr std::uint8_t kVerticalOffset[] = {kEsc, '*', 'b'};              // ESC * b n Y: raster lines down
constexpr std::uint8_t kStartRaster[] = {kEsc, '*', 'r', '1', 'A'};       // ESC * r 1 A: at the current position
constexpr std::uint8_t kTransfer[] = {kEsc, '*', 'b'};                    // ESC * b n V / W: n bytes of a plane
constexpr std::uint8_t kPlaneFollows = 'V';                              // more planes of this row follow
constexpr std::uint8_t kRowEnds = 'W';                                   // last plane: the row is complete
constexpr std::uint8_t kEndRaster[] = {kEsc, '*', 'r', 'B'};              // ESC * r B
constexpr std::uint8_t kReset[] = {kEsc, 'E'};                            // ESC E

constexpr int kDecipointsPerDot = 4;  // 720 per inch at 180 dots per inch

}  // namespace paintjet
