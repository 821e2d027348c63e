// drv_jx730: one pass, four inks per printed line, lines collected by the printer in groups of
// four. Full colour halftones the three planes and separates black from them; the black-and-white
// modes halftone the grey level once and send it as black (and, with undercolour, as two colour
// inks on alternate pixels).
#include <cstdint>

#include "driver_core/dispatch.h"
#include "driver_core/pipeline/command_bytes.h"
#include "driver_core/pipeline/raster_job.h"
#include "driver_core/single_pass.h"
#include "drivers/jx730/jx730_device.h"

namespace {

using namespace driver;
using namespace jx730;

using Job = RasterJob<kMaxSourceWidth, kMaxOutputWidth>;

struct Segment {
  ModuleFrame frame;
  SinglePassTexts<Published> texts;
  std::uint8_t line_buffer[3 * kMaxSourceWidth];
  Job job;
  std::uint8_t line_group;  // position of the next printed line in its group, '0'..'3'

  Segment() : line_group(kFirstLine) { texts.fill(this); }
};

using Channel = BiosPrinter;

// n (0..999) as exactly three ASCII digits.
std::int16_t put_count3(const Channel& put, int n) {
  return send_bytes(put, {static_cast<std::uint8_t>('0' + n / 100), static_cast<std::uint8_t>('0' + n / 10 % 10),
                          static_cast<std::uint8_t>('0' + n % 10)});
}

// ESC 'I', the ink code for the current line, the count, the data.
std::int16_t send_ink(Segment& s, const Channel& put, int ink, const std::uint8_t* data, int n) {
  return send_bytes(put, {kEsc, kInkBlock, ink_code(s.line_group, ink)}) && put_count3(put, n) &&
         send_bytes(put, data, n);
}

// The next line position; after the fourth line of a group the printer prints the group.
std::int16_t advance_line_group(Segment& s, const Channel& put) {
  if (++s.line_group <= kLastLine) return 1;
  if (!send_bytes(put, {kEsc, kGroupAdvance})) return 0;
  s.line_group = kFirstLine;
  return 1;
}

ToneShape tone_shape(std::int8_t color_selection) {
  // Always ink density; full colour and undercolour lift the mid-tones by a share of the curve.
  switch (color_selection) {
    case kFullColor: return {CurveLift::eighth, true};
    case kBlackWithUndercolor: return {CurveLift::sixteenth, true};
    default: return {CurveLift::none, true};
  }
}

std::int16_t select_paper(Segment&, ModuleEnv& env) {
  DriverBlock b = env.block();
  const std::int8_t entry = b.paper_sizes().selection();
  if (entry < 0 || entry >= static_cast<int>(kPapers.size())) return 0;
  b.set_page_width(kPapers[static_cast<std::size_t>(entry)].page_width);
  b.set_page_height(kPapers[static_cast<std::size_t>(entry)].page_height);
  return 1;
}

std::int16_t describe(Segment& s, ModuleEnv& env) {
  describe_single_pass(env, s.texts, s.line_buffer);
  select_paper(s, env);  // the page of the default paper
  return 1;
}

std::int16_t begin_job(Segment& s, ModuleEnv& env) {
  DriverBlock b = env.block();
  if (!begin_raster_job(s.job, b, tone_shape(b.color_options().selection()))) return 0;
  s.line_group = kFirstLine;
  return 1;
}

// Full colour: the three planes halftoned, black taken where all three have a dot.
std::int16_t put_colour_line(Segment& s, ModuleEnv& env, DriverBlock b) {
  const Channel put{env};
  const int count = s.job.output_width;
  const int n = raster_line_bytes(s.job);
  const HalftoneMethod method = halftone_method(b.dither_options().selection());
  std::uint8_t scaled[3 * kMaxOutputWidth];
  scale_colour_line(s.job, b, s.line_buffer, scaled);
  return vertical_loop(s.job.scale.steps, [&]() -> std::int16_t {
    std::uint8_t d[3][Job::kMaxLineBytes];
    std::uint8_t k[Job::kMaxLineBytes];
    std::uint8_t* const planes[3] = {d[0], d[1], d[2]};
    halftone_planes(s.job.halftone, method, scaled, count, planes);
    for (int i = 0; i < n; ++i) {
      k[i] = d[0][i] & d[1][i] & d[2][i];
      d[2][i] = static_cast<std::uint8_t>(d[2][i] & ~k[i]);
      d[1][i] = static_cast<std::uint8_t>(d[1][i] & ~(k[i] & kOddPixels));
      d[0][i] = static_cast<std::uint8_t>(d[0][i] & ~(k[i] & kEvenPixels));
    }
    return send_ink(s, put, kBlackInk, k, n) && send_ink(s, put, 1, d[1], n) && send_ink(s, put, 2, d[2], n) &&
           send_ink(s, put, 3, d[0], n) && advance_line_group(s, put);
  });
}

// Black and white, and black with undercolour: the grey line halftoned as plane 0.
std::int16_t put_grey_line(Segment& s, ModuleEnv& env, DriverBlock b, bool undercolour) {
  const Channel put{env};
  const int count = s.job.output_width;
  const int n = raster_line_bytes(s.job);
  const HalftoneMethod method = halftone_method(b.dither_options().selection());
  std::uint8_t scaled[kMaxOutputWidth];
  scale_grey_line(s.job, b, s.line_buffer, scaled);
  return vertical_loop(s.job.scale.steps, [&]() -> std::int16_t {
    std::uint8_t g[Job::kMaxLineBytes];
    halftone_line(s.job.halftone, method, scaled, count, 0, g);
    if (!send_ink(s, put, kBlackInk, g, n)) return 0;
    if (undercolour) {
      std::uint8_t odd[Job::kMaxLineBytes], even[Job::kMaxLineBytes];
      for (int i = 0; i < n; ++i) {
        odd[i] = g[i] & kOddPixels;
        even[i] = g[i] & kEvenPixels;
      }
      if (!send_ink(s, put, 1, odd, n) || !send_ink(s, put, 3, even, n)) return 0;
    }
    return advance_line_group(s, put);
  });
}

std::int16_t put_line(Segment& s, ModuleEnv& env) {
  DriverBlock b = env.block();
  if (!raster_line_ready(s.job, b)) return 0;
  const std::int8_t mode = b.color_options().selection();
  if (mode == kFullColor) return put_colour_line(s, env, b);
  return put_grey_line(s, env, b, mode == kBlackWithUndercolor);
}

// Prints the last one to three lines of a partly filled group.
std::int16_t end_job(Segment& s, ModuleEnv& env) {
  if (s.line_group == kFirstLine) return 1;
  if (!send_bytes(Channel{env}, {kEsc, kGroupAdvance})) return 0;
  s.line_group = kFirstLine;
  return 1;
}

constexpr FunctionTable<Segment> kFunctions{describe, begin_job, put_line, succeed<Segment>, succeed<Segment>,
                                            end_job, select_paper};

std::int16_t dispatch(Segment& s, ModuleEnv& env) { return dispatch_function(s, env, kFunctions, s.texts.function_error); }

constexpr ModuleImage kImage = make_module_image<Segment, dispatch>("drv_jx730", "Sharp JX-730", BlockForm::Current);

}  // namespace

const driver::ModuleImage& drv_jx730_image() { return kImage; }
