#pragma once
// The frame of the direct-port family, on the single-pass frame: the samples brought to 8 bits
// (with the family's own 5-bit table) and through the tone table, the acceptance of
// `device_setting`, emit-then-test stepping, decimal numbers, and the conversion stage the
// members share. Commands go through the quiet BIOS channel and raster data as port bursts
// (QuietBiosWithBurst in driver_core/channels).
#include <array>
#include <cstdint>

#include "driver_core/channels/channels.h"
#include "driver_core/pipeline/scaling.h"
#include "driver_core/pipeline/tone_table.h"
#include "driver_core/single_pass/device.h"
#include "driver_core/pipeline/curve_tone_table.h"
#include "driver_core/pipeline/grey_weights.h"

namespace direct_port {

using driver::DriverBlock;
using driver::ModuleEnv;
using driver::ToneTable;

// 5-bit samples to 8 bits: from 13 on the values are i * 255 / 31 truncated; 2 to 12 lie below
// that line, so the darks are lifted less.
inline constexpr std::array<std::uint8_t, 32> kFiveBitSamples{0,   8,   14,  20,  26,  33,  41,  47,  53,  60,  66,
                                                              72,  80,  106, 115, 123, 131, 139, 148, 156, 164, 172,
                                                              180, 189, 197, 205, 213, 222, 230, 238, 246, 255};

// A raw sample at the job's depth as the 8-bit value the tone table takes: 5-bit samples through
// the family's table, every other depth as it comes.
inline std::uint8_t family_sample(std::uint8_t s, std::int16_t bits_per_sample) {
  return bits_per_sample == 5 ? kFiveBitSamples[s & 0x1F] : s;
}

// The block's `device_setting` is taken when its kind and minimum are the ones published and its
// value lies within the block's own range (signed compares); otherwise the value stays.
inline void accept_device_setting(const driver::PublishedSetting& published, driver::NumericSetting offered,
                                  std::int16_t& value) {
  if (offered.kind() != published.kind || static_cast<std::int8_t>(offered.minimum()) != published.minimum) return;
  const int v = offered.value();
  if (v >= static_cast<std::int8_t>(offered.minimum()) && v <= static_cast<std::int8_t>(offered.maximum()))
    value = static_cast<std::int16_t>(v);
}

// Emit-then-test stepping across: every source value is written at least once, then again while
// the accumulator stays below x_limit. A ratio that would yield one value more than the printed
// line holds stops at `capacity`: the printer line has room for exactly that many. Returns the
// values written.
inline int emit_then_test(const std::uint8_t* source, int count, std::uint16_t x_step, std::uint16_t x_limit,
                          std::uint8_t* out, int capacity) {
  std::uint16_t acc = 0;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t v = source[i];
    do {
      if (n == capacity) return n;
      out[n++] = v;
      acc = static_cast<std::uint16_t>(acc + x_step);
    } while (acc < x_limit);
    acc = static_cast<std::uint16_t>(acc - x_limit);
  }
  return n;
}

// Emit-then-test down the page for one source line: `print` once, then again while the carried
// accumulator stays below y_limit. Printed lines beyond `max_lines` for the job are stepped over
// but not printed. Returns 0 at the first failed line, else 1.
template <class Print>
std::int16_t emit_then_test_down(driver::ScaleSteps& s, std::uint16_t& lines_printed, std::uint16_t max_lines,
                                 Print&& print) {
  do {
    if (lines_printed < max_lines) {
      if (!print()) return 0;
      ++lines_printed;
    }
    s.y_accumulator = static_cast<std::uint16_t>(s.y_accumulator + s.y_step);
  } while (s.y_accumulator < s.y_limit);
  s.y_accumulator = static_cast<std::uint16_t>(s.y_accumulator - s.y_limit);
  return 1;
}

// An unsigned value below 10000 as ASCII decimal without leading zeros (0 as the single digit 0),
// every digit through `put`; stops at the first failed byte and returns its result.
template <class Put>
std::int16_t put_decimal4(Put&& put, std::uint16_t value) {
  bool started = false;
  for (std::uint16_t divisor : {1000, 100, 10}) {
    const std::uint16_t digit = static_cast<std::uint16_t>(value / divisor);
    value = static_cast<std::uint16_t>(value % divisor);
    if (digit != 0 || started) {
      started = true;
      if (!put(static_cast<std::uint8_t>('0' + digit % 10))) return 0;
    }
  }
  return put(static_cast<std::uint8_t>('0' + value));
}

// The driver's placement: `centred` when the position is position_default, else the position.
inline std::int16_t placed(std::int16_t position, std::int16_t centred) {
  return position == driver::position_default ? centred : position;
}

// Where the picture is scaled.
enum class Scaling : std::uint8_t {
  by_printer,      // each source line goes out as converted; the printer scales
  emit_then_test,  // the module scales, every source sample and line printing at least once
};

// The family's conversion stage. BeginJob takes the depth, the tone table (light to light), the
// colour selection and the device value, and for the emit-then-test members the step factors;
// PutLine converts the line buffer in place (colour selection 1: every sample through the tone
// table; otherwise plane 0 becomes the grey of each pixel) and hands the printed lines down.
template <const driver::SinglePassDevice& D, Scaling S>
struct DirectPortStage {
  // One printed line: `count` samples (the planes one after the other).
  struct Line {
    const std::uint8_t* samples;
    std::uint16_t count;
  };

  ToneTable tone;
  driver::ScaleSteps steps;
  std::int16_t device_value = D.device_setting.value;
  std::int16_t color_selection = D.color.selection;
  std::int16_t bits_per_sample = 8;
  std::int16_t source_width = 0;  // the job's geometry, as taken at BeginJob
  std::int16_t output_width = 0;
  std::int16_t output_height = 0;
  std::uint16_t lines_printed = 0;
  std::uint16_t open = 0;  // a job's geometry was accepted
  std::uint8_t scaled[S == Scaling::emit_then_test ? 3 * D.max_output_width : 1];

  // Describe: the device value and colour selection kept from job to job go back to the defaults.
  void reset_defaults() {
    device_value = D.device_setting.value;
    color_selection = D.color.selection;
  }

  // False for a geometry the member cannot print: a picture wider than the line buffer, and for
  // emit-then-test a printed line wider than the page's, a reduction (every source sample and
  // line prints at least once, so a smaller output cannot hold them) or an empty size.
  bool begin(DriverBlock b) {
    open = 0;
    const driver::ScaleGeometry g{b.source_width(), b.source_height(), b.output_width(), b.output_height()};
    if (g.source_width < 1 || g.source_width > static_cast<int>(D.max_source_width)) return false;
    if constexpr (S == Scaling::emit_then_test) {
      if (g.output_width < g.source_width || g.output_width > static_cast<int>(D.max_output_width)) return false;
      if (g.source_height < 1 || g.output_height < g.source_height) return false;
      steps = driver::scale_steps(g);
      // A step of 0 (an enlargement past 32,000 times) would never leave the walk.
      if (steps.x_step == 0 || steps.y_step == 0) return false;
      lines_printed = 0;
      std::fill(std::begin(scaled), std::end(scaled), std::uint8_t{0});
    }
    bits_per_sample = b.bits_per_sample();
    driver::build_curve_light_table(tone, b.brightness().value(), b.contrast().value());
    color_selection = b.color_options().selection();
    accept_device_setting(D.device_setting, b.device_setting(), device_value);
    source_width = g.source_width;
    output_width = g.output_width;
    output_height = g.output_height;
    open = 1;
    return true;
  }

  void convert(std::uint8_t* line) const {
    const std::size_t w = static_cast<std::size_t>(source_width);
    if (color_selection == 1) {
      for (std::size_t i = 0; i < 3 * w; ++i) line[i] = tone.entry[family_sample(line[i], bits_per_sample)];
      return;
    }
    for (std::size_t i = 0; i < w; ++i)
      line[i] = tone.entry[driver::grey_of_sum(family_sample(line[i], bits_per_sample),
                                               family_sample(line[w + i], bits_per_sample),
                                               family_sample(line[2 * w + i], bits_per_sample))];
  }

  // by_printer: the converted line buffer, three planes of `source_width` (the printer decides
  // how many it takes). emit_then_test: each plane scaled across into `output_width` samples, the
  // three planes printed as often as the stepping down asks.
  template <class PrintLine>
  std::int16_t put_line(DriverBlock, std::uint8_t* line_buffer, PrintLine&& print) {
    if (!open) return 0;
    convert(line_buffer);
    if constexpr (S == Scaling::by_printer) {
      Line l{line_buffer, static_cast<std::uint16_t>(3 * source_width)};
      return print(l);
    } else {
      const int sw = source_width, ow = output_width;
      for (int p = 0; p < 3; ++p)
        emit_then_test(line_buffer + p * sw, sw, steps.x_step, steps.x_limit, scaled + p * ow, ow);
      Line l{scaled, static_cast<std::uint16_t>(3 * ow)};
      return emit_then_test_down(steps, lines_printed, static_cast<std::uint16_t>(output_height), [&] { return print(l); });
    }
  }
};

}  // namespace direct_port
