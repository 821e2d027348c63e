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

// The room the picture has: the page, less the position where the module prints at the one the
// host passes, less the dot and line its walks may send past the output size.
Size room_for_picture(const Description& d, const JobOptions& options) {
  Size room{d.page_width - d.layout.extra_dots, d.page_height - d.layout.extra_lines};
  if (options.position && d.layout.reads_position) {
    room.width = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{room.width} - options.position->x, -1, room.width));
    room.height = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{room.height} - options.position->y, -1, room.height));
  }
  return room;
}

}  // namespace

Size largest_size(const Description& d, const JobOptions& options, Size picture) {
  const Size room = room_for_picture(d, options);
  if (room.width < 1 || room.height < 1 || !d.layout.shape_steps) return room;
  // Where the printer scales the picture itself, the widest size at the height asked for that it
  // prints whole: from the widest down, so that one dot more is sure not to fit.
  const int height = options.size ? std::min(options.size->height, room.height) : room.height;
  int fits = room.width;
  while (fits >= 1 && !printer_prints_whole(d, picture, {fits, height})) --fits;
  return {fits, height};
}

namespace {

std::string largest_text(const Description& d, const JobOptions& options, Size picture) {
  const Size largest = largest_size(d, options, picture);
  if (largest.width < 1 || largest.height < 1) return "";
  return fmt::format("; the largest size that fits is {}x{}", largest.width, largest.height);
}

}  // namespace

Size output_size(const Description& description, const JobOptions& options, Size picture) {
  const Size page{description.page_width, description.page_height};
  if (page.width < 1 || page.height < 1) throw bad_input(fmt::format("{} publishes no page to print on", description.module));
  const Size room = room_for_picture(description, options);
  // The walks may send a dot or a line past the output size: the default leaves room for it. A
  // position past the room is output_position's to refuse.
  if (!options.size) return default_size(description, picture, {std::max(1, room.width), std::max(1, room.height)});
  const Size wanted = *options.size;
  if (wanted.width > page.width || wanted.height > page.height)
    throw bad_input(fmt::format("--size {}x{}: larger than the page ({}x{} dots){}", wanted.width, wanted.height, page.width,
                                page.height, largest_text(description, options, picture)));
  if (wanted.width > room.width || wanted.height > room.height ||
      (description.layout.shape_steps && !printer_prints_whole(description, picture, wanted))) {
    // With a position the picture runs off the page there, which output_position says.
    if (options.position && description.layout.reads_position) return wanted;
    throw bad_input(fmt::format("--size {}x{}: {} would print past the {}x{}-dot page{}", wanted.width, wanted.height,
                                description.module, page.width, page.height, largest_text(description, options, picture)));
  }
  return wanted;
}

Position output_position(const Description& description, const JobOptions& options, Size output) {
  // A module that places the picture itself never reads the position: it cannot refuse the job.
  if (!options.position || !description.layout.reads_position)
    return {description.x_position.value_or(0), description.y_position.value_or(0)};
  const Position p = *options.position;
  if (p.x < 0 || p.y < 0 || p.x > description.position_limit || p.y > description.position_limit)
    throw bad_input(fmt::format("--position {},{}: {} takes positions from 0 to {}", p.x, p.y, description.module,
                                description.position_limit));
  // What the module sends runs the extra dot and line past the output size. In 64 bits: a
  // position near the top of int must not wrap round to a small sum.
  if (std::int64_t{p.x} + output.width + description.layout.extra_dots > description.page_width ||
      std::int64_t{p.y} + output.height + description.layout.extra_lines > description.page_height) {
    const Size largest = room_for_picture(description, options);
    throw bad_input(fmt::format("--position {},{}: a {}x{} picture there runs off the page ({}x{} dots){}", p.x, p.y,
                                output.width, output.height, description.page_width, description.page_height,
                                largest.width >= 1 && largest.height >= 1
                                    ? fmt::format("; the largest that fits there is {}x{}", largest.width, largest.height)
                                    : std::string("; nothing fits there")));
  }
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
