#pragma once
// What one separation printer is to the frame: its paper, its options, its command bytes, the
// framing and bit order of its raster lines and the way the channel finds it ready. A module is a
// constexpr SeparationDevice and nothing else.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "driver_core/driver_block.h"
#include "drivers/separation/dot_generators.h"
#include "drivers/separation/port_channel.h"

namespace separation {

// A printer command of up to four bytes; size 0 where the printer has no such command.
struct Command {
  std::array<std::uint8_t, 4> bytes{};
  std::uint8_t size = 0;
};

constexpr Command cmd(std::initializer_list<std::uint8_t> list) {
  Command c;
  for (std::uint8_t b : list) c.bytes[c.size++] = b;
  return c;
}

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

// How a raster line is framed on the wire.
enum class LineFraming : std::uint8_t {
  // Header, the line length in two bytes (low first), the left padding, the image bytes, the line
  // end. The padding centres the picture on the paper; the line geometry is made at page start.
  counted,
  // Header, then exactly device_line_bytes bytes: left padding, image bytes, right padding (the
  // odd byte on the left). The line geometry is made at the end of BeginJob.
  fixed_length,
};

inline constexpr std::uint16_t kScaleUnit = 0x3FFF;

// A member lists what sets it apart; everything it leaves out is what most members have.
struct SeparationDevice {
  const char* module;   // deliverable name
  const char* printer;  // what it prints on, for listings
  driver::BlockForm form = driver::BlockForm::Current;

  std::array<PaperEntry, 4> papers;
  std::uint8_t paper_count = 1;
  std::uint8_t paper_kind = 0;    // published kind of paper_sizes (unused by the earlier block form)
  std::int8_t default_paper = 0;  // entry loaded and selected at Describe
  std::uint8_t color_count = 3;   // colour modes offered: the first entries of black, 3 and 4 colours
  std::uint8_t color_kind = 0x1D; // offered, entries 0-2

  std::uint16_t step_scale = kScaleUnit;  // full scale of the step factors across and down
  BitOrder bit_order = BitOrder::msb_first;
  Readiness readiness = Readiness::status_register;
  std::uint16_t bell_every = 16;  // time-outs per bell

  LineFraming framing = LineFraming::fixed_length;
  std::uint16_t device_line_bytes = 0;  // fixed-length framing: data bytes of every raster line
  std::uint16_t error_row_bytes;        // the widest raster line in dots plus 8

  Command page_start;   // first NextPass
  Command pass_switch;  // every later NextPass
  Command line_header;  // opens every raster line
  Command line_end;     // closes every raster line (counted framing)
  Command page_end;     // EndJob
};

// The entries the separation modules offer, in list order.
inline constexpr std::array<std::string_view, 2> kDitherTexts{"Newsprint dither.", "Diffusion dither."};
inline constexpr std::array<std::string_view, 3> kColorTexts{"Black output.", "3 color output.", "4 color output."};
inline constexpr std::array<std::string_view, 4> kStatusTexts{"Yellow pass.", "Magenta pass.", "Cyan pass.",
                                                               "Black pass."};
inline constexpr std::string_view kPaperA = "A size  8.5x11 inches.";

}  // namespace separation
