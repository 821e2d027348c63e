// drv_paintjet: raster graphics set up at BeginJob, each printed line sent as one plane (black and
// white) or three light planes (full colour) with no black separation, the halftoned bytes going
// to the printer as they are made; EndJob leaves raster graphics and resets the printer.
#include <cstdint>

#include "driver_core/dispatch.h"
#include "driver_core/pipeline/command_bytes.h"
#include "driver_core/pipeline/raster_job.h"
#include "driver_core/single_pass.h"
#include "drivers/paintjet/paintjet_device.h"

namespace {

using namespace driver;
using namespace paintjet;

using Job = RasterJob<kMaxSourceWidth, kMaxOutputWidth>;

struct Segment {
  ModuleFrame frame;
  SinglePassTexts<Published> texts;
  std::uint8_t line_buffer[3 * kMaxSourceWidth];
  Job job;

  Segment() { texts.fill(this); }
};

using Channel = BiosPrinter;

template <std::size_t N>
std::int16_t send(const Channel& put, const std::uint8_t (&bytes)[N]) {
  return send_bytes(put, bytes, static_cast<int>(N));
}

// A signed 16-bit number in ASCII decimal without leading zeros, '-' first when negative.
std::int16_t put_decimal(const Channel& put, std::int16_t value) {
  std::uint8_t digits[6];
  int n = 0;
  std::uint32_t magnitude = value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(value))
                                      : static_cast<std::uint32_t>(value);
  do {
    digits[n++] = static_cast<std::uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0 && !put('-')) return 0;
  while (n > 0)
    if (!put(digits[--n])) return 0;
  return 1;
}

// Prefix, number, final letter.
template <std::size_t N>
std::int16_t send_numbered(const Channel& put, const std::uint8_t (&prefix)[N], std::int16_t value,
                           std::uint8_t final_letter) {
  return send(put, prefix) && put_decimal(put, value) && put(final_letter);
}

std::int16_t describe(Segment& s, ModuleEnv& env) {
  describe_single_pass(env, s.texts, s.line_buffer);
  DriverBlock b = env.block();
  b.set_page_width(kPageWidth);  // both paper entries
  b.set_page_height(kPageHeight);
  return 1;
}

// Raster graphics for the job's paper, planes, width and position.
std::int16_t send_setup(const Channel& put, DriverBlock b) {
  if (b.paper_sizes().selection() == kTransparency && !send(put, kTransparencyMode)) return 0;
  if (!send_numbered(put, kRasterResolution, kResolution, 'R')) return 0;
  if (!send_numbered(put, kPlanesPerRow, b.color_options().selection() == kFullColor ? 3 : 1, 'U')) return 0;
  if (b.output_width() < kPageWidth && !send_numbered(put, kRasterWidth, b.output_width(), 'S')) return 0;
  if (const std::int16_t x = b.x_position(); x != 0) {
    // The driver's choice centres the picture across the page; in 16-bit arithmetic, as sent.
    const std::int16_t decipoints =
        x == position_default ? static_cast<std::int16_t>((b.page_width() - b.output_width()) * (kDecipointsPerDot / 2))
                              : static_cast<std::int16_t>(x * kDecipointsPerDot);
    if (!send_numbered(put, kHorizontalPosition, decipoints, 'H')) return 0;
  }
  if (const std::int16_t y = b.y_position(); y != position_default && !send_numbered(put, kVerticalOffset, y, 'Y'))
    return 0;
  return send(put, kStartRaster);
}

std::int16_t begin_job(Segment& s, ModuleEnv& env) {
  DriverBlock b = env.block();
  // Light planes in full colour; ink density (inverted) in black and white.
  const ToneShape shape{CurveLift::half, b.color_options().selection() != kFullColor};
  if (!begin_raster_job(s.job, b, shape)) return 0;
  return send_setup(Channel{env}, b);
}

std::int16_t put_line(Segment& s, ModuleEnv& env) {
  DriverBlock b = env.block();
  if (!raster_line_ready(s.job, b)) return 0;
  const Channel put{env};
  const int count = s.job.output_width;
  const auto n = static_cast<std::int16_t>(raster_line_bytes(s.job));
  const HalftoneMethod method = halftone_method(b.dither_options().selection());
  auto transfer = [&](const std::uint8_t* densities, int plane, std::uint8_t final_letter) -> std::int16_t {
    return send_numbered(put, kTransfer, n, final_letter) &&
           halftone_send(s.job.halftone, method, densities, count, plane, put, ColumnPhase::carried);
  };
  if (b.color_options().selection() != kFullColor) {
    std::uint8_t grey[kMaxOutputWidth];
    scale_grey_line(s.job, b, s.line_buffer, grey);
    return vertical_loop(s.job.scale.steps, [&]() -> std::int16_t { return transfer(grey, 0, kRowEnds); });
  }
  std::uint8_t planes[3 * kMaxOutputWidth];
  scale_colour_line(s.job, b, s.line_buffer, planes);
  return vertical_loop(s.job.scale.steps, [&]() -> std::int16_t {
    return transfer(planes, 0, kPlaneFollows) && transfer(planes + count, 1, kPlaneFollows) &&
           transfer(planes + 2 * count, 2, kRowEnds);
  });
}

std::int16_t end_job(Segment&, ModuleEnv& env) {
  const Channel put{env};
  return send(put, kEndRaster) && send(put, kReset);
}

constexpr FunctionTable<Segment> kFunctions{describe, begin_job, put_line, succeed<Segment>, succeed<Segment>,
                                            end_job, succeed<Segment>};

std::int16_t dispatch(Segment& s, ModuleEnv& env) { return dispatch_function(s, env, kFunctions, s.texts.function_error); }

// BeginJob sends the positions as cursor moves; the vertical walk may print one line past the
// output height.
constexpr ModuleImage kImage = make_module_image<Segment, dispatch>("drv_paintjet", "HP PaintJet", BlockForm::Current,
                                                                    {.reads_position = true, .extra_lines = 1});

}  // namespace

const driver::ModuleImage& drv_paintjet_image() { return kImage; }
