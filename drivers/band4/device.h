#pragma once
// The banded four-ink printer at 120 x 120 dpi on the printer BIOS: its paper, what the modules
// publish, the dot patterns of its newsprint screen and the shape of its records. The two modules
// of the pair differ only in their names and their Band4Commands.
#include <array>
#include <cstdint>
#include <string_view>

#include "driver_core/command.h"
#include "driver_core/pipeline/fixed_point.h"
#include "driver_core/single_pass/device.h"

namespace band4 {

// Paper: 8.5 x 11 inches in 1/256 inch; the printable page in dots.
constexpr std::int16_t kPaperWidth256 = 2176;
constexpr std::int16_t kPaperHeight256 = 2816;
constexpr std::int16_t kPageWidth = 1020;
constexpr std::int16_t kPageHeight = 1320;
constexpr std::int16_t kXResolution = driver::mul_div_round(kPageWidth, 256, kPaperWidth256);
constexpr std::int16_t kYResolution = driver::mul_div_round(kPageHeight, 256, kPaperHeight256);
static_assert(kXResolution == 120 && kYResolution == 120);

// Storage: a line buffer of 4096 bytes holds three planes of 1365 samples.
constexpr int kMaxSourceWidth = 4096 / 3;
constexpr int kPlaneBytes = 2048;        // ink and noise per source pixel, one plane
constexpr int kRowBytes = 128;           // one dot row of the printer
constexpr int kRowDots = 8 * kRowBytes;  // 1024
static_assert(kMaxSourceWidth <= kPlaneBytes);

using driver::cmd;
using driver::Command;
constexpr std::uint8_t kEsc = 0x1B;

// The three command sequences that set the two modules of the pair apart. A record is
// record_start, the record's code, record_count and exactly kRowBytes data bytes.
struct Band4Commands {
  Command record_start;
  Command record_count;
  Command band_end;  // prints the band of four dot rows and moves the paper on
};

// Rows of ink_buffer, in the order their records go out. Each colour ink takes the light of one
// source plane away.
enum Row : std::uint8_t { kBlackRow = 0, kPlane1Row = 1, kPlane2Row = 2, kPlane0Row = 3 };
constexpr int kRows = 4;

// The code byte of a record: '0' + 4 * row + the dot row within the band. One band runs
// '0' '4' '8' '<', '1' '5' '9' '=', '2' '6' ':' '>', '3' '7' ';' '?'.
constexpr std::uint8_t kDotRowsPerBand = 4;
constexpr std::uint8_t record_code(int dot_row, int row) {
  return static_cast<std::uint8_t>('0' + kDotRowsPerBand * row + dot_row);
}

// The newsprint screen: three 4 x 4 clustered-dot cells, one per colour ink, 16 levels each. Byte
// [table][row][level] is the cell's row at that level for x mod 8 = 0..7 (bit 7 for 0): a 4-dot
// pattern written twice. Level l sets l of the 16 dots for l = 0..14 and all 16 at 15; the three
// cells set their dots in different orders.
constexpr int kScreenRows = 4;
constexpr int kScreenLevels = 16;
using ScreenTable = std::array<std::array<std::uint8_t, kScreenLevels>, kScreenRows>;
using ScreenTables = std::array<ScreenTable, 3>;

// Table 0 screens the ink of plane 1, table 1 that of plane 2, table 2 that of plane 0.
constexpr ScreenTables kScreenTables{{
    {{
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x66, 0x66, 0xEE, 0xFF},
        {0x00, 0x22, 0x22, 0x66, 0x66, 0x66, 0x66, 0x66, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x00, 0x22, 0x22, 0x66, 0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x44, 0x44, 0x44, 0x66, 0x66, 0x66, 0x77, 0x77, 0xFF},
    }},
    {{
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x22, 0x22, 0x66, 0x66, 0x66, 0x77, 0xFF},
        {0x00, 0x00, 0x00, 0x22, 0x66, 0x66, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x22, 0x66, 0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x44, 0x66, 0x66, 0x66, 0x66, 0xEE, 0xEE, 0xFF},
    }},
    {{
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22, 0x22, 0x22, 0x22, 0x66, 0x66, 0x66, 0xEE, 0xEE, 0xFF},
        {0x00, 0x00, 0x44, 0x44, 0x66, 0x66, 0x66, 0xEE, 0xEE, 0xEE, 0xEE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x44, 0x44, 0x66, 0x66, 0x66, 0x66, 0x66, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x66, 0x66, 0x77, 0xFF},
    }},
}};

// The generator of the random halftone's noise, and its state when the module is loaded.
constexpr std::uint16_t kNoiseSeed = 12345;
constexpr std::uint16_t kNoiseMultiplier = 8325;

// What Describe publishes, for the module `module` printing on `printer`: the earlier block form,
// one page, the kept console, four records to a band.
constexpr driver::SinglePassDevice band4_device(const char* module, const char* printer) {
  using namespace driver;
  return SinglePassDevice{
      .module = module,
      .printer = printer,
      .form = BlockForm::Earlier,
      .x_resolution = kXResolution,
      .y_resolution = kYResolution,
      .max_source_width = kMaxSourceWidth,
      .max_output_width = kRowDots,
      .dither = {.texts = {"Newsprint dither.", "Random dither."}, .count = 2},
      // Every mode prints in four inks; the list keeps its four entries for the host's sake.
      .color = {.texts = {"Color output.", " ", " ", " "}, .count = 4},
      .status = {.texts = {"Now printing picture."}, .count = 1, .kind = group_kind::kHidden},
      .black_level = {group_kind::kOffered, 0, 0, 50},  // published only: it changes nothing
      .publishes_positions = false,                     // pictures start at the left of the rows
      // The walks across and down may each end one dot or line past the output size.
      .layout = {.reads_position = false, .extra_dots = 1, .extra_lines = 1},
      .papers = {{{kPageWidth, kPageHeight}}},
      .paper_choice = PaperChoice::refused,
      .console = ConsoleUse::kept_handle,
      .banner = "initialize printer\n\r",
      .function_error = "\nerror in function number to scanner\n",
      .reserved4_result = 0,
      .band = BandForm::records,
      .band_rows = kDotRowsPerBand,
  };
}

// dither_options selection 0 is the newsprint screen, any other the random halftone.
enum class Halftone : std::uint8_t { newsprint, random };
constexpr Halftone halftone_of(std::int8_t dither_selection) {
  return dither_selection == 0 ? Halftone::newsprint : Halftone::random;
}
// Newsprint keeps the top four bits of the ink (a level 0..15), random the whole byte.
constexpr int tone_shift_of(Halftone h) { return h == Halftone::newsprint ? 4 : 0; }

}  // namespace band4
