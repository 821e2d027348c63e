#include "host/job/geometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "driver_core/driver_block.h"
#include "driver_core/printer_scaling.h"
#include "host/host_error.h"

namespace host {

Size fit_to_page(Size picture, Size page) {
  const std::int64_t across = std::int64_t{page.width} * picture.height;  // compare page.w / pic.w with page.h / pic.h
  const std::int64_t down = std::int64_t{page.height} * picture.width;
  if (across <= down) {
    const auto height = (std::int64_t{page.width} * picture.height * 2 + picture.width) / (2 * picture.width);
    return {page.width, static_cast<int>(std::clamp<std::int64_t>(height, 1, page.height))};
  }
  const auto width = (std::int64_t{page.height} * picture.width * 2 + picture.height) / (2 * picture.height);
  return {static_cast<int>(std::clamp<std::int64_t>(width, 1, page.width)), page.height};
}

// The picture as its shape on paper, in the printer's dots: where a dot is taller than it is wide
// (120 x 72 dpi, say), a pixel takes more dots across than down, and fitting that keeps the
// picture's proportions on paper.
Size shape_on_paper(Size picture, const Description& d) {
  if (d.x_resolution <= 0 || d.y_resolution <= 0 || d.x_resolution == d.y_resolution) return picture;
  const int common = std::gcd(d.x_resolution, d.y_resolution);
  const auto scaled = [](int pixels, int per) { return static_cast<int>(std::min<std::int64_t>(std::int64_t{pixels} * per, 1 << 30)); };
  return {scaled(picture.width, d.x_resolution / common), scaled(picture.height, d.y_resolution / common)};
}

namespace {

std::int16_t word(int v) { return static_cast<std::int16_t>(std::clamp(v, 0, 0x7FFF)); }

// True when the printer, scaling the picture the module gets itself, prints it within the page.
bool printer_prints_whole(const Description& d, Size picture, Size output) {
  const Size source = plan_fit(picture, output, d.line_buffer_samples, d.max_reduction).size;
  const std::int16_t steps = d.layout.shape_steps;
  const driver::PrinterScaling scaling = driver::printer_scaling(
      driver::ScaleGeometry{word(source.width), word(source.height), word(output.width), word(output.height)}, word(d.page_height), steps);
  return driver::prints_within(word(source.width), word(source.height), scaling, word(d.page_width), word(d.page_height), steps);
}

// The fit within `room`; where the printer scales the picture itself, its rounded lines per page
// and pixel shape can print that fit a little larger than the page, so the fit shrinks a dot at a
// time until what the printer makes of it lies on the page.
Size default_size(const Description& d, Size picture, Size room) {
  const Size shape = shape_on_paper(picture, d);
  if (!d.layout.shape_steps) return fit_to_page(shape, room);
  for (Size limit = room; limit.width >= 1 && limit.height >= 1; limit = {limit.width - 1, limit.height - 1}) {
    const Size output = fit_to_page(shape, limit);
    if (printer_prints_whole(d, picture, output)) return output;
  }
  return fit_to_page(shape, room);
}

}  // namespace

Size output_size(const Description& description, const JobOptions& options, Size picture) {
  const Size page{description.page_width, description.page_height};
  if (page.width < 1 || page.height < 1) throw bad_input(fmt::format("{} publishes no page to print on", description.module));
  // The walks may send a dot or a line past the output size: the default leaves room for it.
  if (!options.size)
    return default_size(description, picture, {std::max(1, page.width - description.layout.extra_dots),
                                               std::max(1, page.height - description.layout.extra_lines)});
  if (options.size->width > page.width || options.size->height > page.height)
    throw bad_input(fmt::format("--size {}x{}: larger than the page ({}x{} dots)", options.size->width, options.size->height,
                                page.width, page.height));
  return *options.size;
}

Position output_position(const Description& description, const JobOptions& options, Size output) {
  if (!options.position) return {description.x_position.value_or(0), description.y_position.value_or(0)};
  const Position p = *options.position;
  if (p.x < 0 || p.y < 0 || p.x > description.position_limit || p.y > description.position_limit)
    throw bad_input(fmt::format("--position {},{}: {} takes positions from 0 to {}", p.x, p.y, description.module,
                                description.position_limit));
  // In 64 bits: a position near the top of int must not wrap round to a small sum.
  if (std::int64_t{p.x} + output.width > description.page_width || std::int64_t{p.y} + output.height > description.page_height)
    throw bad_input(fmt::format("--position {},{}: a {}x{} picture there runs off the page ({}x{} dots)", p.x, p.y,
                                output.width, output.height, description.page_width, description.page_height));
  return p;
}

FitPlan plan_fit(Size picture, Size output, int line_buffer_samples, int max_reduction) {
  FitPlan plan;
  plan.size = picture;
  const std::int64_t reduction = std::max(max_reduction, 1);
  if (picture.width > line_buffer_samples)
    plan.reason = fmt::format("wider than the module's line buffer ({} samples)", line_buffer_samples);
  else if (picture.width > reduction * output.width || picture.height > reduction * output.height)
    plan.reason = reduction == 1   ? std::string("larger than the printed size, and the module only enlarges")
                  : reduction == 2 ? std::string("more than twice the printed size")
                                   : fmt::format("more than {} times the printed size", reduction);
  else
    return plan;
  plan.resample = true;
  plan.size = {std::min({picture.width, output.width, line_buffer_samples}), std::min(picture.height, output.height)};
  return plan;
}

}  // namespace host
