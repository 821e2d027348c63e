// drv_s5232: a 300 dpi separation printer on two paper sizes, fed through the parallel-port
// registers. Every raster line starts at the left edge with a counted ESC '4' header and every
// pass ends with ESC 03. Of its own: the brightness-curve tone table, a grey and a black of its
// own, and an 8 x 8 clustered screen of 64 levels; its diffusion rows are seeded afresh at every
// pass switch and at the end of the job, and their sums wrap as bytes do.
#include <algorithm>
#include <cstdint>

#include "driver_core/pipeline/grey_weights.h"
#include "driver_core/pipeline/tone_table.h"
#include "drivers/separation/cluster_screen.h"
#include "drivers/separation/frame.h"

namespace {

using namespace separation;

// The threshold of each dot of the cell: two clusters; 1-62 once and 63 twice.
constexpr ClusterMatrix ClusterMatrix64{{
    {36, 54, 46, 40, 29, 11, 19, 25},
    {44, 58, 63, 52, 21, 7, 1, 13},
    {50, 60, 62, 48, 15, 5, 3, 17},
    {38, 42, 56, 34, 27, 23, 9, 31},
    {30, 12, 20, 26, 35, 53, 45, 39},
    {22, 8, 2, 14, 43, 57, 63, 51},
    {16, 6, 4, 18, 49, 59, 61, 47},
    {28, 24, 10, 32, 37, 41, 55, 33},
}};
constexpr auto kScreen = cluster_patterns<64>(ClusterMatrix64);
constexpr unsigned kLevelShift = 2;  // ink value / 4: levels 0..63

constexpr SeparationDevice kDevice{
    .module = "drv_s5232",
    .printer = "300 dpi separation printer, two paper sizes, counted left-aligned lines",
    .banner = "Schlumberger 5232 printer driver installed\n\r",
    .black_level = {.kind = 2, .kind_only = true},  // not offered: value and range as the host left them
    .publishes_positions = true,
    .papers = {{
        {kPaperA, {.height_256 = 1741, .width_256 = 2566, .height_dots = 2041, .width_dots = 3000}},
        {"B size  11x17 inches.", {.height_256 = 3846, .width_256 = 2566, .height_dots = 4508, .width_dots = 3000}},
    }},
    .paper_count = 2,
    .paper_kind = 0x0D,  // offered, entries 0-1
    .default_paper = 1,
    .selected_resolution = 300,  // Describe works out 299 across from the paper
    .halftones = {{{"Newsprint dither.", HalftoneKind::own}, {"Diffusion dither.", HalftoneKind::diffusion}}},
    .other_dithers_take_last = true,  // 0 the screen, any other value the diffusion
    .framing = LineFraming::exact,
    .error_row_bytes = 3072,
    // Every pass after the first starts from this seed. The rows are bytes and their sums wrap: on
    // the seed a position can collect more than 255, which is the printer's own arithmetic.
    .error_seed = {.used = true, .even = 0x81, .odd = 0x80},
    .pass_switch = cmd({0x1B, 0x03}),  // ESC 03: end of the ink's pass
    // ESC '4' n-high n-low 0x81: n bytes of dots follow, from the left edge.
    .line_fields = {.pieces = {word(JobValue::image_bytes, NumberForm::word_be, cmd({0x1B, 0x34})), literal(cmd({0x81}))},
                    .count = 2},
    .page_end = cmd({0x1B, 0x03}),     // the end of the job ends the last pass like any other
};

struct State {
  std::uint8_t screen_row;  // 0..7; every pass starts on row 0
};

constexpr auto kHooks = hooks
    .state<State>()
    // The tone table of the brightness curve, always turned to ink; no screen quantisation.
    .job_begun([](auto& s, driver::DriverBlock b) {
      driver::build_tone_table(s.tone_table, b.contrast().value(), b.brightness().value(),
                               {.lift = driver::CurveLift::none, .invert = true});
      s.own.screen_row = 0;
    })
    // The page start sends nothing: it only sets the control register, strobe off, printer selected.
    .page_start([](auto&, const auto& out) -> std::int16_t {
      out.port.control(driver::kStrobeOff);
      return 1;
    })
    .pass_switched([](auto& s, const auto&) -> std::int16_t {
      s.own.screen_row = 0;
      return 1;
    })
    // The grey truncates the whole weighted sum once and is remapped after; the black pass prints
    // half the ink common to the three colours, whatever the black level.
    .convert_line([](auto& s, driver::DriverBlock) {
      const SeparationJob& j = s.job;
      const std::uint8_t* line = s.line_buffer;
      const std::uint8_t* remap = s.sample_remap.entry;
      const std::uint8_t* tone = s.tone_table.entry;
      std::uint8_t* out = s.converted_line;
      const int n = j.source_width;
      const bool remapped = j.sample_shift != 0;
      const auto light = [&](int v) { return remapped ? remap[v] : static_cast<std::uint8_t>(v); };
      if (j.pass_counter >= 0) {
        const std::uint8_t* plane = line + j.plane_offset;
        for (int i = 0; i < n; ++i) out[i] = tone[light(plane[i])];
      } else if (j.pass_count == 1) {
        for (int i = 0; i < n; ++i) out[i] = tone[light(driver::grey_of_sum(line[i], line[n + i], line[2 * n + i]))];
      } else {
        for (int i = 0; i < n; ++i)
          out[i] = static_cast<std::uint8_t>(tone[light(std::max({line[i], line[n + i], line[2 * n + i]}))] / 2);
      }
      return true;
    })
    .own_halftone([](auto& s, const LineWalk& walk, const auto& out) -> std::int16_t {
      if (!cluster_screen_sender<BitOrder::msb_first>(walk, kScreen.data(), s.own.screen_row, kLevelShift,
                                                      s.job.image_bytes, out))
        return 0;
      s.own.screen_row = static_cast<std::uint8_t>((s.own.screen_row + 1) & 7);
      return 1;
    });

}  // namespace

const driver::ModuleImage& drv_s5232_image() { return separation_module_image<kDevice, kHooks>(); }
