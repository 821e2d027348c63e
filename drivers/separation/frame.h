/*
 * Turns the host's source lines into raster lines, one ink pass at a time, driven by function
 * codes that dispatch sends through kTable. What lasts between calls lies in a SeparationSegment,
 * while SeparationFrame has static functions whose device and hook choices are settled at compile
 * time. The host describes first, may select a paper, begins a job, starts a pass, fills the line
 * buffer before each put_line, and ends the job after the last pass. In put_line the samples
 * become inks, the vertical accumulator decides how many raster lines they give, and a dot
 * generator sends the dots byte by byte through Out. Screen phase and error rows carry over
 * between lines, so lines must arrive in order.
 */
#pragma once
// The frame every separation module runs: its data segment, the function codes, the pass state
// machine, the ink of each pass, the walk down the page, the page headers and the framing of every
// raster line. A module instantiates it with its constexpr SeparationDevice and, where it has
// stages of its own, a table of hooks (drivers/separation/hooks.h).

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "driver_core/console_message.h"
#include "driver_core/dispatch.h"
#include "driver_core/module_image.h"
#include "driver_core/option_texts.h"
#include "driver_core/pipeline/fixed_point.h"
#include "driver_core/pipeline/grey_weights.h"
#include "driver_core/pipeline/sample_remap.h"
#include "driver_core/pipeline/screen_patterns.h"
#include "driver_core/pipeline/curve_tone_table.h"
#include "drivers/separation/dot_generators.h"
#include "driver_core/channels/bios_channel.h"
#include "driver_core/channels/byte_channel.h"
#include "driver_core/channels/port_channel.h"
#include "driver_core/pipeline/bit_order.h"
#include "drivers/separation/device.h"
#include "drivers/separation/hooks.h"

namespace separation {

inline constexpr std::size_t kLineBufferBytes = 4096;
// The buffer holds three planes one after the other, each source_width samples long: 3 x 1365 =
// 4095 bytes fit, 1366 samples would not. begin_job refuses wider sources, which lets
// convert_separation_line index the planes without checks.
inline constexpr std::int16_t kMaxSourceWidth = kLineBufferBytes / 3;  // 1365 samples per plane

// The state of the job in progress, set by BeginJob and the pass starts.
struct SeparationJob {
  bool open;                // begun and not yet ended
  // 0 until the first next_pass, and put_line refuses lines for that long. Once it reaches
  // pass_count, next_pass refuses.
  std::int16_t passes_started;
  std::int16_t pass_count;  // as BeginJob published it
  // 8 less the bits per sample. At 0 the samples already span 0 to 255 and convert_separation_line
  // skips the remap table.
  std::int16_t sample_shift;
  std::int16_t sample_max;
  std::int8_t color_selection;
  std::int8_t dither_selection;
  // From begin_job until the first next_pass it still holds the pass count.
  std::int16_t pass_counter;  // 2, 1, 0: the colour passes; -1: the black or grey pass
  // source_width x pass_counter, the start of the pass's plane in the line buffer. With 600
  // samples the colour passes read from 1200, 600 and 0. In the black pass it is negative, and
  // convert_separation_line does not use it there.
  std::int16_t plane_offset;
  std::int16_t source_width;
  std::int16_t source_height;
  std::int16_t x_position;  // kept, never used: the picture is centred and starts at the top
  std::int16_t y_position;
  std::int8_t brightness;
  std::int8_t contrast;
  // put_line adds y_step for a raster line and takes y_limit off for a source line. The
  // accumulator has to last between calls, as its remainder spreads repeated and skipped lines
  // over the page.
  std::uint16_t x_step, x_limit, y_step, y_limit, y_accumulator;
  std::uint16_t walk_dots;  // dots one walk across makes (see dot_source)
  // line_count is a length in bytes, padding included, not a number of lines.
  std::uint16_t image_dots, image_bytes, left_pad, right_pad, line_count;
  std::uint16_t image_lines;  // raster lines the walk down makes over the picture
  std::int8_t halftone;       // index into the device's halftones
  ScreenPhase phase;
};

namespace detail {

template <std::size_t N, std::size_t M>
constexpr std::array<std::string_view, N> first_texts(const std::array<std::string_view, M>& all) {
  static_assert(N <= M);
  std::array<std::string_view, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = all[i];
  return out;
}

// The array is as long as paper_count, so empty places at the end of D.papers never reach the
// published list.
template <const SeparationDevice& D>
constexpr std::array<std::string_view, D.paper_count> paper_texts() {
  std::array<std::string_view, D.paper_count> out{};
  for (std::size_t i = 0; i < D.paper_count; ++i) out[i] = D.papers[i].text;
  return out;
}

template <const SeparationDevice& D>
constexpr std::array<std::string_view, D.halftone_count> halftone_texts() {
  std::array<std::string_view, D.halftone_count> out{};
  for (std::size_t i = 0; i < D.halftone_count; ++i) out[i] = D.halftones[i].text;
  return out;
}


}  // namespace detail

template <const SeparationDevice& D>
struct SeparationTexts {
  static constexpr auto dither = detail::halftone_texts<D>();
  static constexpr auto color = detail::first_texts<D.color_count>(kColorTexts);
  static constexpr auto paper = detail::paper_texts<D>();
};

// The module's data segment.
template <const SeparationDevice& D, const auto& H = hooks>
struct SeparationSegment {
  static_assert(is_hooks<std::remove_cvref_t<decltype(H)>>, "a separation module's hooks are a separation::Hooks table");
  using Texts = SeparationTexts<D>;
  static constexpr const SeparationDevice& device = D;  // for the hooks

  driver::ModuleFrame frame;
  std::uint8_t line_buffer[kLineBufferBytes]{};
  std::uint8_t converted_line[kLineBufferBytes]{};  // `ConvertedLine`: the ink of the pass per source pixel
  driver::SampleRemap sample_remap{};
  driver::ToneTable tone_table{};
  std::uint8_t screen_patterns[driver::kScreenPatternBytes]{};  // in the device's bit order after Describe
  bool screen_in_device_order = false;
  // Three bytes of a row are margin around the dots, so rows of 1003 bytes carry at most 1000
  // dots; dot_source has the same limit.
  ErrorRows<D.error_row_bytes> error_rows{};
  // The walk across of the job: the source pixel of every dot of a raster line.
  std::uint16_t dot_source[ErrorRows<D.error_row_bytes>::max_dots]{};
  driver::PortChannelState channel{};
  SeparationJob job{};
  // The black pass's ink for every light value: the tone table scaled by the black level. Kept
  // with the level it was made for, and made again whenever the job's table or the level change.
  std::uint8_t black_ink[256]{};
  // -1 matches no level that convert_separation_line accepts, so the first black line has to build
  // the table.
  std::int16_t black_ink_value = -1, black_ink_maximum = -1;
  PaperGeometry paper{};
  driver::entry_type<Hook::state, H, driver::NoState> own{};

  DRIVER_OPTION_TEXTS(dither_texts, Texts::dither);
  DRIVER_OPTION_TEXTS(color_texts, Texts::color);
  DRIVER_OPTION_TEXTS(status_texts, kStatusTexts);
  DRIVER_OPTION_TEXTS(paper_texts, Texts::paper);
  driver::FixedText<D.banner.size()> banner;
  DRIVER_FIXED_TEXT(size_not_available, "\nThat size not available\n");
  DRIVER_FIXED_TEXT(one_size_only, "\nOnly one paper size available\n");
  DRIVER_FIXED_TEXT(function_error, "\nerror in function number to printer\n");

  SeparationSegment() {
    dither_texts.fill(this, Texts::dither);
    color_texts.fill(this, Texts::color);
    status_texts.fill(this, kStatusTexts);
    paper_texts.fill(this, Texts::paper);
    banner.fill(D.banner);
    size_not_available.fill("\nThat size not available\n");
    one_size_only.fill("\nOnly one paper size available\n");
    function_error.fill("\nerror in function number to printer\n");
    // The segment needs its own copy because describe reverses the bytes in place for an lsb_first
    // device.
    std::copy(driver::ScreenPatterns.begin(), driver::ScreenPatterns.end(), screen_patterns);
  }
};

template <const SeparationDevice& D, const auto& H = hooks>
struct SeparationFrame {
  using Segment = SeparationSegment<D, H>;
  using Env = driver::ModuleEnv;

  // Whether the module gave hook K, and the hook.
  template <Hook K>
  static constexpr bool gives = driver::gives<K, H>;
  // The callers below test gives with if constexpr first, so a hook is used just where the module
  // supplies it.
  template <Hook K>
  static constexpr const auto& hook() { return driver::entry<K>(H); }

  // papers and halftones have four places and kColorTexts has three. The loops run up to these
  // counts, so a larger one would read past the arrays.
  static_assert(D.paper_count >= 1 && D.paper_count <= 4);
  static_assert(D.default_paper >= 0 && D.default_paper < D.paper_count);
  static_assert(D.color_count >= 1 && D.color_count <= 3);
  static_assert(D.halftone_count >= 1 && D.halftone_count <= 4);
  // The error rows keep three bytes of margin, so a device line of 100 bytes needs rows of at
  // least 800 + 3 bytes.
  static_assert(D.framing != LineFraming::fixed_length || D.device_line_bytes * 8u + 3u <= D.error_row_bytes,
                "a fixed-length line fits the error rows");

  // --- the byte channel ---

  // The channel for the length of one call: every printer byte of the module goes through it.
  struct PortOut {
    Env& env;
    driver::PortAccess port;
    driver::PortChannelState& state;
    // The port access is made anew for each call, while state refers to the segment, so the
    // channel's state lasts from one call to the next.
    PortOut(Env& e, Segment& s) : env(e), port(driver::port_access(e.machine, s.channel)), state(s.channel) {}
    [[gnu::always_inline]] std::int16_t operator()(std::uint8_t byte) const {
      return driver::port_put_byte<D.readiness, D.bell_every>(port, state, byte);
    }
  };
  struct PolledBiosOut {
    Env& env;
    PolledBiosOut(Env& e, Segment&) : env(e) {}
    std::int16_t operator()(std::uint8_t byte) const { return driver::printer_put_byte_polled(env, byte); }
  };
  using Out = std::conditional_t<D.channel == SeparationChannel::port, PortOut,
                                 std::conditional_t<D.channel == SeparationChannel::polled_bios, PolledBiosOut,
                                                    driver::entry_type<Hook::channel, H, PolledBiosOut>>>;

  // Sends blank bytes for the padding and stops at the first one that fails. A count of 0 sends
  // nothing and succeeds.
  static std::int16_t put_zeros(const Out& out, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i)
      if (!out(0x00)) return 0;
    return 1;
  }
  static std::int16_t send(const Out& out, const Command& c) { return driver::send_command(out, c); }

  // --- paper ---

  static void load_paper(Segment& s, driver::DriverBlock b, int entry) {
    // Kept beside the published values because line_geometry centres counted lines on this width.
    s.paper = D.papers[static_cast<std::size_t>(entry)].geometry;
    const PaperGeometry& g = s.paper;
    // Dots per inch, rounded: 2550 dots on a width of 2176 (8.5 inches) give 2550 x 256 / 2176 =
    // 300. An entry's sizes in 1/256 inch must not be 0, and its dot counts must fit a signed
    // 16-bit number.
    b.set_x_resolution(driver::mul_div_round(static_cast<std::int16_t>(g.width_dots), 256,
                                             static_cast<std::int16_t>(g.width_256)));
    b.set_y_resolution(driver::mul_div_round(static_cast<std::int16_t>(g.height_dots), 256,
                                             static_cast<std::int16_t>(g.height_256)));
    b.set_page_width(static_cast<std::int16_t>(g.width_dots));
    b.set_page_height(static_cast<std::int16_t>(g.height_dots));
  }

  // --- function codes ---

  static std::int16_t describe(Segment& s, Env& env) {
    driver::DriverBlock b = env.block();
    driver::console_message(env, s.banner);
    driver::publish_list(env, b.dither_options(), driver::group_kind::kOffered, 0, s.dither_texts);
    driver::publish_list(env, b.status_messages(), driver::group_kind::kHidden, 0, s.status_texts);
    if constexpr (D.black_level.kind_only)
      b.black_level().set_kind(D.black_level.kind);
    else
      b.black_level().set(D.black_level.kind, D.black_level.value, D.black_level.minimum, D.black_level.maximum);
    if constexpr (D.publishes_positions) {
      b.set_x_position(driver::position_default);
      b.set_y_position(driver::position_default);
    }
    b.contrast().set(driver::group_kind::kOffered, 0, 0, 99);
    b.brightness().set(driver::group_kind::kOffered, 0, 0, 99);
    // put_line takes no line argument; it reads whatever the host has written at this address.
    b.set_line_buffer(env.far(s.line_buffer));
    // Describing again brings the default paper back in both segment and block, so an earlier
    // select_paper is lost.
    load_paper(s, b, D.default_paper);
    driver::set_up_ports(s.channel, env.machine.memory);
    driver::publish_list(env, b.color_options(), D.color_kind, D.default_color, s.color_texts);
    // Not every block has the paper list, so its presence is checked before the group is touched.
    if (env.has_paper_sizes()) driver::publish_list(env, b.paper_sizes(), D.paper_kind, D.default_paper, s.paper_texts);
    if constexpr (D.bit_order == BitOrder::lsb_first) {
      // The segment outlives one describe, and reversing the patterns a second time would undo the
      // first, hence the flag.
      if (!s.screen_in_device_order) {
        for (std::uint8_t& p : s.screen_patterns) p = driver::reverse_bits(p);
        s.screen_in_device_order = true;
      }
    }
    // Runs last, so the hook finds the published block complete and can change it.
    if constexpr (gives<Hook::described>) hook<Hook::described>()(s, env);
    return 1;
  }

  // Loads the paper entry the host selected. A refused choice prints a message and leaves the
  // segment's paper and the block's size and resolution as they were. With a single paper the
  // selection is not read at all.
  static std::int16_t select_paper(Segment& s, Env& env) {
    if constexpr (D.paper_count == 1 && D.single_paper_reselected) {
      load_paper(s, env.block(), 0);
    } else if constexpr (D.paper_count == 1) {
      driver::console_message(env, s.one_size_only);
      return 0;
    } else {
      const std::int8_t entry = env.block().paper_sizes().selection();
      if (entry < 0 || entry >= D.paper_count) {
        driver::console_message(env, s.size_not_available);
        return 0;
      }
      load_paper(s, env.block(), entry);
    }
    // Has to follow load_paper, whose resolution it replaces. The page size in dots remains that
    // of the paper.
    if constexpr (D.selected_resolution != 0) {
      env.block().set_x_resolution(D.selected_resolution);
      env.block().set_y_resolution(D.selected_resolution);
    }
    return 1;
  }

  // Whether the colour mode is one the module offers: its entry is marked in the published kind.
  static constexpr bool color_offered(std::int8_t color) {
    // The range test comes first, so the shift never gets a negative count, and a selection past
    // the offered texts fails whatever bits the kind has.
    return color >= 0 && color < D.color_count && (D.color_kind & (driver::group_kind::kFirstEntryBit << color)) != 0;
  }

  // Whether the job has somewhere to print.
  static bool has_printer(const Segment& s) {
    // The port channel alone is tested beforehand; on the others a printer that does not answer
    // shows when a byte fails.
    if constexpr (D.channel == SeparationChannel::port) return s.channel.has_port();
    return true;
  }

  // Checks the block, then builds what the passes share: the walk across, the remap and tone
  // tables, the step factors and the pass count. The frame itself sends no printer byte here;
  // next_pass sends the first. Brightness and contrast are read now, so a later change has no
  // effect until the next job.
  static std::int16_t begin_job(Segment& s, Env& env) {
    driver::DriverBlock b = env.block();
    SeparationJob& j = s.job;
    // What the job could not carry is refused here, before anything is built or sent: no port to
    // print on, a depth or a selection outside what was published, a line wider than the line
    // buffer or the error rows, a reduction beyond half size.
    const std::int16_t bits = b.bits_per_sample();
    const std::int8_t color = b.color_options().selection();
    std::int8_t dither = b.dither_options().selection();
    const std::int16_t sw = b.source_width(), sh = b.source_height();
    const std::int16_t ow = b.output_width(), oh = b.output_height();
    // Closed before the checks, so that after a refusal next_pass and put_line refuse as well
    // instead of running on with the previous job.
    j.open = false;
    if (!has_printer(s)) return 0;
    if (bits < 1 || bits > 8) return 0;
    if constexpr (D.other_dithers_take_last) {
      if (dither < 0 || dither >= D.halftone_count) dither = static_cast<std::int8_t>(D.halftone_count - 1);
    }
    if (!color_offered(color) || dither < 0 || dither >= D.halftone_count) return 0;
    if (sw < 1 || sw > kMaxSourceWidth || sh < 1) return 0;
    // sw and sh are at least 1 by now, so an output size of 0 or less fails here too, and the
    // divisions below never get a zero divisor.
    if (sw > 2 * ow || sh > 2 * oh) return 0;

    // The limit is worked back from the rounded step, so that most of the rounding cancels out.
    // With a scale of 1000, 3 lines enlarged to 7 give a step of 429 and a limit of 1001; 3 x 1001
    // equals 7 x 429, so the walk makes exactly 7 raster lines.
    const std::uint16_t y_step = static_cast<std::uint16_t>(driver::mul_div_round(D.step_scale, sh, oh));
    const std::uint16_t y_limit =
        static_cast<std::uint16_t>(driver::mul_div_round(static_cast<std::int16_t>(y_step), oh, sh));
    const std::uint16_t x_step = static_cast<std::uint16_t>(driver::mul_div_round(D.step_scale, sw, ow));
    const std::uint16_t x_limit =
        static_cast<std::uint16_t>(driver::mul_div_round(static_cast<std::int16_t>(x_step), ow, sw));
    constexpr std::uint32_t kRowDots = ErrorRows<D.error_row_bytes>::max_dots;
    // Fills dot_source while it counts. A line that is too wide comes back as kRowDots + 1 and is
    // refused, by which time the previous job's entries may be overwritten; that job is closed
    // already.
    const std::uint32_t dots = walk_across(x_step, x_limit, static_cast<std::uint16_t>(sw), kRowDots, s.dot_source);
    if (dots > kRowDots) return 0;

    // Sets the counters and the accumulator to 0 and leaves open false; it turns true further
    // down, once everything is built.
    j = SeparationJob{};
    j.sample_shift = static_cast<std::int16_t>(8 - bits);
    j.sample_max = static_cast<std::int16_t>((1 << bits) - 1);
    driver::build_sample_remap(s.sample_remap, bits);
    j.color_selection = color;
    j.dither_selection = dither;
    j.halftone = dither;
    // Colour selections 0, 1 and 2 give 1, 3 and 4 passes.
    j.pass_counter = static_cast<std::int16_t>(color + 1 + (color + 1 != 1 ? 1 : 0));
    j.pass_count = j.pass_counter;
    b.set_pass_count(j.pass_count);
    j.source_width = sw;
    j.source_height = sh;
    j.y_position = b.y_position();
    j.x_position = b.x_position();
    j.brightness = b.brightness().value();
    j.contrast = b.contrast().value();
    driver::build_curve_tone_table(s.tone_table, j.brightness, j.contrast);
    // Follows the curve because it reworks that table in place for screen_sender, which takes ink
    // values up to 216. The other halftones keep the inks as the curve made them.
    if (D.halftones[static_cast<std::size_t>(dither)].kind == HalftoneKind::newsprint) driver::quantise_for_screen(s.tone_table);
    s.black_ink_value = s.black_ink_maximum = -1;  // the black ink follows the new table
    j.y_step = y_step;
    j.y_limit = y_limit;
    j.x_step = x_step;
    j.x_limit = x_limit;
    j.walk_dots = static_cast<std::uint16_t>(dots);
    // A fixed-length line depends on the device and not on the paper, so its geometry can be made
    // now. Counted framing centres on the paper and waits for the first next_pass, so a paper
    // selected in between still counts.
    if constexpr (D.framing == LineFraming::fixed_length) {
      j.y_accumulator = 0;
      line_geometry(s);
    }
    j.open = true;
    if constexpr (gives<Hook::job_begun>) hook<Hook::job_begun>()(s, b);
    return 1;
  }

  // image_dots and image_bytes from the walk; the padding that places the picture on the line.
  static void line_geometry(Segment& s) {
    SeparationJob& j = s.job;
    j.image_dots = j.walk_dots;
    // Counted as the raster line loop makes them: a picture reduced down skips source lines, and a
    // page header announcing one line per source line would leave the printer waiting for more.
    j.image_lines = static_cast<std::uint16_t>(
        walk_across(j.y_step, j.y_limit, static_cast<std::uint16_t>(j.source_height), 0xFFFF));
    if constexpr (D.framing == LineFraming::counted) {
      j.image_bytes = static_cast<std::uint16_t>((j.image_dots + 7) / 8);
      // On paper 816 dots wide an image of 600 dots leaves 102 - 75 = 27 bytes free: 13 go on the
      // left and line_count is 88. An image wider than the paper gets no padding and is sent at
      // its full length.
      const int free = std::max(0, s.paper.width_dots / 8 - j.image_bytes);
      j.left_pad = static_cast<std::uint16_t>(free / 2);
      j.right_pad = 0;
      j.line_count = static_cast<std::uint16_t>(j.left_pad + j.image_bytes);
    } else if constexpr (D.framing == LineFraming::exact) {
      j.image_bytes = static_cast<std::uint16_t>((j.image_dots + 7) / 8);
      j.left_pad = j.right_pad = 0;
      j.line_count = j.image_bytes;
    } else {
      // A line never runs past the device line: dots beyond it are dropped.
      j.image_dots = std::min<std::uint16_t>(j.image_dots, static_cast<std::uint16_t>(D.device_line_bytes * 8));
      j.image_bytes = static_cast<std::uint16_t>((j.image_dots + 7) / 8);
      // Cannot be negative after the cut above. With a device line of 100 bytes, 593 dots take 75
      // bytes and leave 25 free, 13 on the left and 12 on the right, so the parts add up to 100
      // again.
      const int free = D.device_line_bytes - j.image_bytes;
      j.left_pad = static_cast<std::uint16_t>((free + 1) / 2);
      j.right_pad = static_cast<std::uint16_t>(free / 2);
      j.line_count = D.device_line_bytes;
    }
    // The hook finds the geometry finished; what it changes is what the headers and raster lines
    // then use.
    if constexpr (gives<Hook::line_geometry>) hook<Hook::line_geometry>()(s);
  }

  // --- page headers ---

  static std::uint16_t job_value(const SeparationJob& j, JobValue v) {
    switch (v) {
      // Positions go out as unsigned 16-bit numbers, so -1 would be sent as 65535.
      case JobValue::x_position: return static_cast<std::uint16_t>(j.x_position);
      case JobValue::y_position: return static_cast<std::uint16_t>(j.y_position);
      case JobValue::image_dots: return j.image_dots;
      case JobValue::image_bytes: return j.image_bytes;
      case JobValue::image_bits: return static_cast<std::uint16_t>(j.image_bytes * 8);
      case JobValue::image_lines: return j.image_lines;
      // Counters 2, 1 and 0 give inks 1, 2 and 3.
      case JobValue::ink: return static_cast<std::uint16_t>(j.pass_counter >= 0 ? 3 - j.pass_counter : 0);
    }
    return 0;
  }

  static std::int16_t send_number(const Out& out, std::uint16_t value, NumberForm form, std::uint8_t digits) {
    switch (form) {
      case NumberForm::word_le:
        return out(static_cast<std::uint8_t>(value)) && out(static_cast<std::uint8_t>(value >> 8));
      case NumberForm::word_be:
        return out(static_cast<std::uint8_t>(value >> 8)) && out(static_cast<std::uint8_t>(value));
      case NumberForm::ascii_decimal: {
        // Filled from the last digit back: 75 in four digits gives 0075, while 1234 in three keeps
        // just 234. The array limits digits to 8.
        std::uint8_t text[8];
        std::uint32_t v = value;
        for (int i = digits - 1; i >= 0; --i, v /= 10) text[i] = static_cast<std::uint8_t>('0' + v % 10);
        return driver::send_bytes(out, text, digits);
      }
    }
    return 0;
  }

  static std::int16_t send_header(const Out& out, const SeparationJob& j, const PageHeader& h) {
    for (std::uint8_t i = 0; i < h.count; ++i) {
      const HeaderPiece& piece = h.pieces[i];
      if (!send(out, piece.bytes)) return 0;
      if (piece.has_value && !send_number(out, job_value(j, piece.value), piece.form, piece.digits)) return 0;
    }
    return 1;
  }

  // Fills whole rows, margins included. The first pass of a job is not seeded by next_pass; it
  // starts from what the previous end_job left in the rows.
  static void seed_error_rows(Segment& s) {
    if constexpr (D.error_seed.used) {
      for (std::uint8_t* row : {s.error_rows.current, s.error_rows.next, s.error_rows.spare})
        for (std::size_t i = 0; i < D.error_row_bytes; ++i) row[i] = (i & 1) ? D.error_seed.odd : D.error_seed.even;
    }
  }

  // The first call opens the page, each later one switches to the next ink. A call beyond the
  // announced pass count is refused, as is one without an open job.
  static std::int16_t next_pass(Segment& s, Env& env) {
    SeparationJob& j = s.job;
    if (!j.open || j.passes_started >= j.pass_count) return 0;
    const Out out(env, s);
    // Counted before a byte goes out, so a pass counts as started even when its header fails.
    if (j.passes_started++ == 0) {
      // Turns the pass count into the index of the first plane: 1 becomes 0, while 3 and 4 both
      // become 2. Later calls count down by one, so four passes run through 2, 1, 0 and -1.
      j.pass_counter = static_cast<std::int16_t>(j.pass_counter - (j.pass_count == 4 ? 2 : 1));
      j.plane_offset = static_cast<std::int16_t>(j.source_width * j.pass_counter);
      // The grey pass moves on to -1, which keeps convert_separation_line out of its colour
      // branch. The plane offset was made before that and stays 0.
      if (j.pass_count == 1) --j.pass_counter;
      if constexpr (D.framing != LineFraming::fixed_length) {
        // Has to come before the page header, which may announce the dots, bytes and lines worked
        // out here.
        line_geometry(s);
        j.y_accumulator = 0;
      }
      j.phase = ScreenPhase{2, 1};
      if constexpr (gives<Hook::page_start>)
        return hook<Hook::page_start>()(s, out);
      else if constexpr (D.page_header.count == 0)
        return send(out, D.page_start);
      else
        return send(out, D.page_start) && send_header(out, j, D.page_header);
    }
    --j.pass_counter;
    j.plane_offset = static_cast<std::int16_t>(j.source_width * j.pass_counter);
    // Restarting at 0 makes this pass repeat and skip the same source lines as the one before;
    // otherwise the inks would not fall on each other.
    j.y_accumulator = 0;
    // The screen starts at {2, 1} in the first pass, at {1, 2} for counters 1 and -1, and at {2,
    // 2} for counter 0, so successive passes do not begin on the same pattern position.
    j.phase = ScreenPhase{static_cast<std::uint8_t>(j.pass_counter == 0 ? 2 : 1), 2};
    if (!send(out, D.pass_switch) || !send_header(out, j, D.pass_header)) return 0;
    seed_error_rows(s);
    if constexpr (gives<Hook::pass_switched>)
      return hook<Hook::pass_switched>()(s, out);
    else
      return 1;
  }

  // The ink of the pass for every source pixel of the line in the buffer.
  static bool convert_line(Segment& s, driver::DriverBlock b) {
    if constexpr (gives<Hook::convert_line>) {
      return hook<Hook::convert_line>()(s, b);
    } else {
      return convert_separation_line(s, b);
    }
  }

  // Writes one ink byte per source pixel to converted_line and leaves the line buffer untouched.
  // It returns false just for a black level out of range, and put_line then sends nothing for that
  // line.
  static bool convert_separation_line(Segment& s, driver::DriverBlock b) {
    const SeparationJob& j = s.job;
    const std::uint8_t* line = s.line_buffer;
    const std::uint8_t* remap = s.sample_remap.entry;
    const std::uint8_t* tone = s.tone_table.entry;
    std::uint8_t* out = s.converted_line;
    const int n = j.source_width;
    const bool remapped = j.sample_shift != 0;
    if (j.pass_counter >= 0) {  // a colour pass: its own plane
      const std::uint8_t* plane = line + j.plane_offset;
      if (remapped)
        for (int i = 0; i < n; ++i) out[i] = tone[remap[plane[i]]];
      else
        for (int i = 0; i < n; ++i) out[i] = tone[plane[i]];
    } else if (j.pass_count == 1) {  // grey: each term truncated on its own, so white gives 254
      for (int i = 0; i < n; ++i) {
        std::uint8_t r0 = line[i], r1 = line[n + i], r2 = line[2 * n + i];
        if (remapped) r0 = remap[r0], r1 = remap[r1], r2 = remap[r2];
        out[i] = tone[driver::grey_of_floored_terms(r0, r1, r2)];
      }
    } else {  // black: the ink common to the three, from the largest light value
      const driver::NumericSetting level = b.black_level();
      const int maximum = static_cast<std::int8_t>(level.maximum());
      const int value = level.value();
      // Keeps the division below from a zero divisor and the scaled ink from exceeding the tone
      // value. The maximum is read as a signed byte, so one above 127 turns negative and is
      // refused.
      if (maximum <= 0 || value < 0 || value > maximum) return false;
      // The level is read from the block for every black line, so the host can change it during
      // the pass. With value 50 of 100, a tone of 200 becomes an ink of 100.
      if (value != s.black_ink_value || maximum != s.black_ink_maximum) {
        for (int v = 0; v < 256; ++v) s.black_ink[v] = static_cast<std::uint8_t>(tone[v] * value / maximum);
        s.black_ink_value = static_cast<std::int16_t>(value);
        s.black_ink_maximum = static_cast<std::int16_t>(maximum);
      }
      const std::uint8_t* black = s.black_ink;
      for (int i = 0; i < n; ++i) {
        int m = std::max({line[i], line[n + i], line[2 * n + i]});
        if (remapped) m = remap[m];
        out[i] = black[m];
      }
    }
    return true;
  }

  // The dots of one raster line through the halftone the job chose.
  static std::int16_t send_image(Segment& s, const Out& out) {
    SeparationJob& j = s.job;
    // image_dots can be smaller than walk_dots when a fixed-length line was cut; the generators
    // then leave the rest of dot_source unread.
    const LineWalk walk{s.converted_line, s.dot_source, j.image_dots};
    switch (D.halftones[static_cast<std::size_t>(j.halftone)].kind) {
      case HalftoneKind::newsprint:
        if (!screen_sender<D.bit_order>(walk, s.screen_patterns, j.phase, out)) return 0;
        // The screen has six rows. The row moves on per raster line, not per source line, so
        // repeated lines get different dots, and it stays put when a line fails.
        j.phase.row = static_cast<std::uint8_t>(j.phase.row == 5 ? 0 : j.phase.row + 1);
        return 1;
      case HalftoneKind::diffusion:
        return diffusion_sender<D.bit_order>(walk, s.error_rows, out);
      case HalftoneKind::own:
        // A device that lists an own halftone must give this hook; without it each raster line is
        // refused.
        if constexpr (gives<Hook::own_halftone>)
          return hook<Hook::own_halftone>()(s, walk, out);
        else
          return 0;
    }
    return 0;
  }

  // The order of the sends is the wire format, so a step cannot be moved. The first failure ends
  // the line where it stands.
  static std::int16_t send_raster_line(Segment& s, const Out& out) {
    if constexpr (gives<Hook::send_raster_line>) {
      return hook<Hook::send_raster_line>()(s, out);
    } else {
      SeparationJob& j = s.job;
      if (!send(out, D.line_header) || !send_header(out, j, D.line_fields)) return 0;
      if constexpr (D.framing == LineFraming::counted) {
        // The length covers the left padding and the image, not the header or the line end.
        if (!out(static_cast<std::uint8_t>(j.line_count)) || !out(static_cast<std::uint8_t>(j.line_count >> 8)))
          return 0;
      }
      if (!put_zeros(out, j.left_pad)) return 0;
      if (!send_image(s, out)) return 0;
      if (!put_zeros(out, j.right_pad)) return 0;
      return send(out, D.line_end);
    }
  }

  // Takes one source line and sends none, one or several raster lines for it. When it returns 0
  // after a failed byte, some of them may already be on paper.
  static std::int16_t put_line(Segment& s, Env& env) {
    SeparationJob& j = s.job;
    if (!j.open || j.passes_started == 0) return 0;
    // Converted once ahead of the loop, as repeated raster lines share the same inks. It also runs
    // for a source line that the reduction then skips.
    if (!convert_line(s, env.block())) return 0;
    const Out out(env, s);
    // With a limit of 1000, a step of 500 sends two raster lines per source line. A step of 2000
    // sends one for the first line and leaves 1000 over, so the second sends none and brings the
    // accumulator back to 0.
    while (j.y_accumulator < j.y_limit) {
      j.y_accumulator = static_cast<std::uint16_t>(j.y_accumulator + j.y_step);
      if (!send_raster_line(s, out)) return 0;
    }
    j.y_accumulator = static_cast<std::uint16_t>(j.y_accumulator - j.y_limit);
    return 1;
  }

  // Closes the job before anything can fail, so a failed page end still leaves it closed. It does
  // not ask whether a job was open: the page end goes out either way.
  static std::int16_t end_job(Segment& s, Env& env) {
    s.job.open = false;
    if (!has_printer(s)) return 0;
    const Out out(env, s);
    if constexpr (gives<Hook::page_end>) {
      if (!hook<Hook::page_end>()(s, out)) return 0;
    } else {
      if (!send(out, D.page_end)) return 0;
    }
    // Prepares the rows for the next job's first pass; a failed page end returns before this.
    seed_error_rows(s);
    return 1;
  }

  // The place in the table decides which function code reaches which handler, so the order is part
  // of the interface to the host. The fifth place refuses.
  static constexpr driver::FunctionTable<Segment> kTable{describe,  begin_job, put_line,    next_pass,
                                                         driver::refuse<Segment>, end_job, select_paper};

  static std::int16_t dispatch(Segment& s, Env& env) { return driver::dispatch_function(s, env, kTable, s.function_error); }
};

// The module image of a separation device and its hooks.
template <const SeparationDevice& D, const auto& H = hooks>
const driver::ModuleImage& separation_module_image() {
  using Frame = SeparationFrame<D, H>;
  // Static, so the returned reference stays valid for the whole run, with one image for each pair
  // of device and hooks.
  static constexpr driver::ModuleImage image =
      driver::make_module_image<typename Frame::Segment, Frame::dispatch>(D.module, D.printer, D.form, D.position_limit,
                                                                          D.layout);
  return image;
}

}  // namespace separation
