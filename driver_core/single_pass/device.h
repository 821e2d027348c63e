#pragma once
// What one single-pass printer is to the single-pass frame: its name and block form, what
// Describe publishes (lists, settings, texts, resolution, paper), how it uses the console, which
// colour mode prints from the three planes, and how it collects printed lines into bands. A module
// is a constexpr SinglePassDevice and a table of the hooks that are its printer's own (see
// driver_core/single_pass/hooks.h).
#include <array>
#include <cstdint>
#include <string_view>

#include "driver_core/driver_block.h"
#include "driver_core/page_layout.h"

namespace driver {

// An option list as Describe publishes it; count 0: the list is left as the host passed it.
struct PublishedList {
  std::array<std::string_view, 4> texts{};
  std::uint8_t count = 0;
  std::uint8_t kind = group_kind::kOffered;
  std::int8_t selection = 0;  // the default Describe writes
  // Texts the module holds behind the list's pointers; more than `count` keeps entries a default
  // selection may name although they are not offered (0: `count`).
  std::uint8_t held = 0;
  constexpr std::uint8_t stored() const { return held > count ? held : count; }
};

// A NumericSetting as Describe publishes it.
struct PublishedSetting {
  static constexpr std::uint8_t kNotPublished = 0xFF;  // left as the host passed it
  std::uint8_t kind = kNotPublished;
  std::int8_t value = 0;
  std::int8_t minimum = 0;
  std::int8_t maximum = 0;
  constexpr bool published() const { return kind != kNotPublished; }
};

// contrast and brightness of every single-pass module: offered, 0 in 0..99.
inline constexpr PublishedSetting kToneSetting{group_kind::kOffered, 0, 0, 99};

// The page of one paper entry, in dots, and its resolution where the entry sets one of its own.
struct SinglePassPaper {
  std::int16_t page_width;
  std::int16_t page_height;
  std::int16_t x_resolution = 0;  // dots per inch; 0: the device's
  std::int16_t y_resolution = 0;
};

// What SelectPaper does.
enum class PaperChoice : std::uint8_t {
  table,    // the selected entry's page; a selection outside the list returns 0 and changes nothing
            // (but see paper_shared_geometry_first)
  fixed,    // every entry prints on the page of entry 0: returns 1 and changes nothing
  refused,  // not a function of this module: the function-code message and 0
};

// How the module reaches the console.
enum class ConsoleUse : std::uint8_t {
  per_message,  // every message opens "CON", writes and closes it
  kept_handle,  // the first Describe opens "CON" and keeps the handle (a later one reuses it); every
                // message is written to it
  handle_zero,  // messages go to DOS handle 0, never opened; no banner
};

// How printed lines are collected for the printer.
enum class BandForm : std::uint8_t {
  none,     // every printed line stands alone
  records,  // each line goes out as it comes (as records); the band closes after band_rows lines
  columns,  // band_rows dot rows transposed into one byte per column (bit 7 the top row), sent whole
};

struct SinglePassDevice {
  const char* module;   // deliverable name
  const char* printer;  // what it prints on, for listings
  BlockForm form = BlockForm::Current;

  std::int16_t x_resolution;  // dots per inch
  std::int16_t y_resolution;
  std::uint16_t max_source_width;  // samples per plane the line buffer holds
  std::uint16_t max_output_width;  // dots of the widest printed line
  std::uint8_t max_reduction = 2;  // prints down to 1/max_reduction of the source; 1: only enlarges

  PublishedList dither;
  PublishedList color;
  PublishedList status;
  PublishedList paper;  // not exchanged in the earlier block form
  PublishedSetting contrast = kToneSetting;
  PublishedSetting brightness = kToneSetting;
  PublishedSetting black_level;
  PublishedSetting device_setting;
  bool publishes_positions = true;  // Describe writes position_default into x_position and y_position
  // Where the picture lands and how far the walks run, for the host: by default the module places
  // the picture itself and the vertical walk may print one line past the output height.
  PageLayout layout{.reads_position = false, .extra_lines = 1};

  std::array<SinglePassPaper, 4> papers{};  // page of each paper entry, in list order
  PaperChoice paper_choice = PaperChoice::table;
  std::uint8_t paper_entries = 0;  // entries SelectPaper takes where no paper list is published
  // SelectPaper first writes the device's resolution and the page height of entry 0, which every
  // entry shares, and only then looks at the selection: a refused entry keeps just the width.
  bool paper_shared_geometry_first = false;

  ConsoleUse console = ConsoleUse::per_message;
  std::string_view banner;          // written at Describe; empty: none
  std::string_view function_error;  // written for a function code the module does not serve
  std::int16_t reserved4_result = 1;  // what Reserved4 returns (it never has an effect)

  std::int8_t colour_mode = 0;  // the color_options entry printed from the three planes; the others print grey

  BandForm band = BandForm::none;
  std::uint8_t band_rows = 0;  // printed lines per band (at most 8 in the column form)
};

}  // namespace driver
