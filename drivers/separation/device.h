#pragma once
// What one separation printer is to the frame: its paper, its options and halftones, its command
// bytes and page headers, the framing and bit order of its raster lines, the channel it prints
// through and how that channel finds it ready. A module is a constexpr SeparationDevice, and where
// it has a stage of its own, a table of hooks (drivers/separation/hooks.h).
#include <array>
#include <cstdint>
#include <string_view>

#include "driver_core/channels/port_channel.h"
#include "driver_core/command.h"
#include "driver_core/driver_block.h"
#include "driver_core/page_layout.h"
#include "driver_core/pipeline/bit_order.h"
#include "driver_core/pipeline/scaling.h"

namespace separation {

using driver::BitOrder;
using driver::cmd;
using driver::Command;
using driver::Readiness;

// The printable area of one paper entry, in 1/256 inch and in dots.
struct PaperGeometry {
  std::uint16_t height_256;
  std::uint16_t width_256;
  std::uint16_t height_dots;
  std::uint16_t width_dots;
};

struct PaperEntry {
  std::string_view text;
  PaperGeometry geometry;
};

// The dot generator behind one dither_options entry.
enum class HalftoneKind : std::uint8_t {
  newsprint,  // the 6 x 6 two-cluster screen
  diffusion,  // error diffusion over the error rows
  own,        // the module's hooks decide the dots (a screen or a random dither of its own)
};

struct Halftone {
  std::string_view text;
  HalftoneKind kind;
};

// How a raster line is framed on the wire.
enum class LineFraming : std::uint8_t {
  // Header, the line length in two bytes (low first), the left padding, the image bytes, the line
  // end. The padding centres the picture on the paper; the line geometry is made at page start.
  counted,
  // Header, then exactly device_line_bytes bytes: left padding, image bytes, right padding (the
  // odd byte on the left). The line geometry is made at the end of BeginJob.
  fixed_length,
  // Exactly image_bytes bytes and nothing else: the page header announced the length. The line
  // geometry is made at page start.
  exact,
};

// The channel every printer byte goes through.
enum class SeparationChannel : std::uint8_t {
  port,         // the direct port channel, readiness and bell as the description says
  polled_bios,  // printer_put_byte_polled on printer 0
  card,         // the module's hooks give the channel (an interface card: bytes, and lines as blocks)
};

// A value of the job a page header carries.
enum class JobValue : std::uint8_t {
  x_position,
  y_position,
  image_dots,
  image_bytes,
  image_bits,   // image_bytes * 8
  image_lines,  // raster lines the walk down makes over the whole picture
  ink,          // the ink of the pass: 1 yellow, 2 magenta, 3 cyan, 0 black or grey
};

enum class NumberForm : std::uint8_t {
  ascii_decimal,  // `digits` characters, leading zeros
  word_le,        // 16 bits, low byte first
  word_be,        // 16 bits, high byte first
};

// One piece of a page header: fixed bytes, then (when `digits` or a word form says so) a number.
struct HeaderPiece {
  Command bytes;
  bool has_value = false;
  JobValue value = JobValue::x_position;
  NumberForm form = NumberForm::ascii_decimal;
  std::uint8_t digits = 0;  // ascii_decimal only
};

constexpr HeaderPiece literal(Command c) { return HeaderPiece{c}; }
constexpr HeaderPiece decimal(JobValue v, std::uint8_t digits, Command before = {}) {
  return HeaderPiece{before, true, v, NumberForm::ascii_decimal, digits};
}
constexpr HeaderPiece word(JobValue v, NumberForm form = NumberForm::word_le, Command before = {}) {
  return HeaderPiece{before, true, v, form, 0};
}

// A header computed from the job, sent after a command; no pieces: nothing.
struct PageHeader {
  std::array<HeaderPiece, 8> pieces{};
  std::uint8_t count = 0;
};

// Error rows filled afresh with a two-byte pattern (even positions, odd positions) after every
// pass switch and at EndJob; not used: the rows run on.
struct ErrorSeed {
  bool used = false;
  std::uint8_t even = 0;
  std::uint8_t odd = 0;
};

// black_level as Describe publishes it; with `kind_only` the value and range stay as the host
// passed them.
struct BlackLevelGroup {
  std::uint8_t kind = 4;
  std::int8_t value = 50;
  std::uint8_t minimum = 0;
  std::uint8_t maximum = 100;
  bool kind_only = false;
};

inline constexpr std::array<Halftone, 2> kNewsprintAndDiffusion{
    {{"Newsprint dither.", HalftoneKind::newsprint}, {"Diffusion dither.", HalftoneKind::diffusion}}};

// A member lists what sets it apart; everything it leaves out is what most members have.
struct SeparationDevice {
  const char* module;   // deliverable name
  const char* printer;  // what it prints on, for listings
  driver::BlockForm form = driver::BlockForm::Current;
  std::string_view banner = "initialize printer\n\r";  // on the console at Describe
  BlackLevelGroup black_level{};
  bool publishes_positions = false;  // Describe writes position_default into x_position and y_position
  // The largest x or y position a page header can carry (so many decimal digits); 0: any the
  // block's words hold. Published in the module image for the host to check.
  std::uint16_t position_limit = 0;
  // For the host: the frame centres the picture and starts it at the top, whatever the positions
  // say (a page header carrying them is the exception), and both walks may end one dot or line
  // past the output size.
  driver::PageLayout layout{.reads_position = false, .extra_dots = 1, .extra_lines = 1};

  std::array<PaperEntry, 4> papers;
  std::uint8_t paper_count = 1;
  std::uint8_t paper_kind = 0;    // published kind of paper_sizes (unused by the earlier block form)
  std::int8_t default_paper = 0;  // entry loaded and selected at Describe
  // SelectPaper: the resolution it publishes across and down; 0: worked out from the paper as at
  // Describe.
  std::int16_t selected_resolution = 0;
  // SelectPaper with a single paper: loads it again and succeeds, where others refuse the choice.
  bool single_paper_reselected = false;
  std::uint8_t color_count = 3;   // colour modes offered: the first entries of black, 3 and 4 colours
  std::uint8_t color_kind = 0x1D; // offered, entries 0-2; BeginJob takes only the entries it marks
  std::int8_t default_color = 1;  // 3 colours

  // dither_options, in list order (at most four).
  std::array<Halftone, 4> halftones{kNewsprintAndDiffusion[0], kNewsprintAndDiffusion[1]};
  std::uint8_t halftone_count = 2;
  // A dither selection outside the list: the last halftone (the first is chosen by 0 alone), where
  // others refuse the job.
  bool other_dithers_take_last = false;

  std::uint16_t step_scale = driver::kScaleUnit;  // full scale of the step factors across and down
  BitOrder bit_order = BitOrder::msb_first;

  SeparationChannel channel = SeparationChannel::port;
  Readiness readiness = Readiness::status_register;  // port channel
  std::uint16_t bell_every = 16;                     // port channel: time-outs per bell

  LineFraming framing = LineFraming::fixed_length;
  std::uint16_t device_line_bytes = 0;  // fixed-length framing: data bytes of every raster line
  std::uint16_t error_row_bytes;        // the widest raster line in dots plus 8
  ErrorSeed error_seed{};

  Command page_start;       // first NextPass
  PageHeader page_header;   // after page_start
  Command pass_switch;      // every later NextPass
  PageHeader pass_header;   // after pass_switch
  Command line_header;      // opens every raster line
  PageHeader line_fields;   // after line_header: numbers of the job a raster line carries
  Command line_end;         // closes every raster line (counted framing)
  Command page_end;         // EndJob
};

// The entries the separation modules offer, in list order.
inline constexpr std::array<std::string_view, 3> kColorTexts{"Black output.", "3 color output.", "4 color output."};
inline constexpr std::array<std::string_view, 4> kStatusTexts{"Yellow pass.", "Magenta pass.", "Cyan pass.",
                                                               "Black pass."};
inline constexpr std::string_view kPaperA = "A size  8.5x11 inches.";

}  // namespace separation
