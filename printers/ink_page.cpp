/*
 * Keeps one bitmap per ink, plus 8-bit light samples once some arrive, and turns them into an RGB
 * page or separate ink planes. put and put_light clip a run to the page width, grow the page
 * downwards when needed and report what happened in a PutResult. The bitmaps and the light buffer
 * share one height, so grow_to extends them together. put ORs its dots, so overlapping runs add up
 * in any order, while a later put_light replaces earlier samples. render and ink_planes only read
 * this state; relabel changes which ink the dots count as, so it has to run before them.
 */
#include "printers/ink_page.h"

#include <algorithm>
#include <cstring>

namespace printers {
namespace {

// Byte `i` of the run, most significant bit first, a set bit a dot.
std::uint8_t fetch(const DotRun& run, std::size_t i) {
  std::uint8_t b = run.bytes[i];
  if (run.order == BitOrder::lsb_first) b = driver::kBitReverse[b];
  return run.inverted ? static_cast<std::uint8_t>(~b) : b;
}

// The bits of byte `i` that hold dots [from, to) of the run, in fetched (msb-first) order.
std::uint8_t dot_mask(std::size_t i, std::size_t from, std::size_t to) {
  // For dots 3 to 13, byte 0 gives lo 3, hi 8 and mask 0x1F, and byte 1 gives lo 0, hi 5 and mask
  // 0xF8. Byte i must overlap the range, or the unsigned subtraction wraps.
  std::size_t lo = std::max(from, i * 8) - i * 8;
  std::size_t hi = std::min(to, i * 8 + 8) - i * 8;
  return static_cast<std::uint8_t>((0xFF >> lo) & (0xFF << (8 - hi)));
}

bool any_dot(const DotRun& run, std::size_t from, std::size_t to) {
  for (std::size_t i = from / 8; i * 8 < to; ++i)
    if (fetch(run, i) & dot_mask(i, from, to)) return true;
  return false;
}

}  // namespace

InkPage::InkPage(int width, int height, int max_height)
    : width_(std::max(width, 0)),
      height_(0),
      max_height_(std::max(max_height, height)),
      stride_(static_cast<std::size_t>(width_ + 7) / 8 + 1) {
  // height_ is still 0 here, so grow_to treats the starting rows as growth and allocates them.
  grow_to(std::max(height, 0));
}

// Does not check max_height_, which is left to the callers. Resizing may move the buffers, so a
// row pointer taken before this call must not be used after it.
bool InkPage::grow_to(int rows) {
  if (rows <= height_) return false;
  for (auto& plane : planes_) plane.resize(static_cast<std::size_t>(rows) * stride_, 0);
  if (!light_.empty()) light_.resize(static_cast<std::size_t>(rows) * width_ * 3, 0xFF);
  height_ = rows;
  return true;
}

// No sample value counts as blank here: any clipped pixel sets past_right_edge, and even a white
// run below the page makes it grow.
PutResult InkPage::put_light(int y, int x, const LightRun& run) {
  PutResult result;
  if (run.count == 0 || y < 0 || x < 0) return result;
  const std::size_t keep = x >= width_ ? 0 : std::min<std::size_t>(run.count, static_cast<std::size_t>(width_ - x));
  result.past_right_edge = keep < run.count;
  if (keep == 0) return result;
  if (y >= height_) {
    if (y >= max_height_) {
      result.off_paper = true;
      return result;
    }
    result.grew = grow_to(y + 1);
  }
  // Comes after the growth above, so the new buffer already covers row y; pixels without a sample
  // stay white.
  if (light_.empty()) light_.assign(static_cast<std::size_t>(height_) * width_ * 3, 0xFF);
  std::uint8_t* out = &light_[(static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 3];
  for (std::size_t i = 0; i < keep; ++i, out += 3) {
    out[0] = run.red[i * run.step];
    out[1] = run.green[i * run.step];
    out[2] = run.blue[i * run.step];
  }
  return result;
}

PutResult InkPage::put(Ink ink, int y, int x, const DotRun& run) {
  PutResult result;
  if (run.dot_count == 0 || y < 0 || x < 0) return result;
  const std::size_t keep = x >= width_ ? 0 : std::min<std::size_t>(run.dot_count, static_cast<std::size_t>(width_ - x));
  // Only set dots count as lost, so blank padding beyond the edge raises no flag.
  if (keep < run.dot_count) result.past_right_edge = any_dot(run, keep, run.dot_count);
  if (keep == 0) return result;
  if (y >= height_) {
    if (!any_dot(run, 0, keep)) return result;  // blank rows past the end cost nothing
    if (y >= max_height_) {
      result.off_paper = true;
      return result;
    }
    result.grew = grow_to(y + 1);
  }

  std::uint8_t* dst = row(ink, y) + (x >> 3);
  const unsigned shift = static_cast<unsigned>(x) & 7;
  const std::size_t full = keep / 8;
  const std::size_t rem = keep % 8;
  if (shift == 0 && run.order == BitOrder::msb_first && !run.inverted) {
    for (std::size_t i = 0; i < full; ++i) dst[i] |= run.bytes[i];
  } else {
    // With shift 3, the top five bits of v land in dst[i] and the low three at the top of dst[i +
    // 1]. At the right edge that second byte can be the spare one in the stride.
    for (std::size_t i = 0; i < full; ++i) {
      const std::uint8_t v = fetch(run, i);
      dst[i] |= static_cast<std::uint8_t>(v >> shift);
      if (shift) dst[i + 1] |= static_cast<std::uint8_t>(v << (8 - shift));
    }
  }
  if (rem) {
    // Clears the bits after the last dot; in an inverted run, zero padding would otherwise turn
    // into dots. With rem 5 the mask is 0xF8.
    const std::uint8_t v = fetch(run, full) & static_cast<std::uint8_t>(0xFF << (8 - rem));
    dst[full] |= static_cast<std::uint8_t>(v >> shift);
    if (shift) dst[full + 1] |= static_cast<std::uint8_t>(v << (8 - shift));
  }
  return result;
}

bool InkPage::has_dot(Ink ink, int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  const std::uint8_t b = planes_[static_cast<int>(ink)][static_cast<std::size_t>(y) * stride_ + (x >> 3)];
  return (b & (0x80 >> (x & 7))) != 0;
}

void InkPage::relabel(const std::array<Ink, ink_count>& ink_of_plane) {
  std::array<std::vector<std::uint8_t>, ink_count> moved;
  // Two planes sent to the same ink would keep only the later one's dots, hence the need for a
  // permutation.
  for (int plane = 0; plane < ink_count; ++plane) moved[static_cast<int>(ink_of_plane[plane])].swap(planes_[plane]);
  for (auto& plane : moved)
    if (plane.empty()) plane.assign(static_cast<std::size_t>(height_) * stride_, 0);
  planes_.swap(moved);
}

std::vector<InkPlane> InkPage::ink_planes() const {
  static constexpr Ink order[] = {Ink::yellow, Ink::magenta, Ink::cyan, Ink::black};
  static constexpr const char* names[ink_count] = {"cyan", "magenta", "yellow", "black"};
  const std::size_t row_bytes = static_cast<std::size_t>(width_ + 7) / 8;
  // The spare bits past the last dot of a row may hold dots that a shifted store pushed past the
  // edge: they are no part of the page.
  const std::uint8_t last_mask = static_cast<std::uint8_t>(0xFF << ((8 - width_ % 8) % 8));
  std::vector<InkPlane> planes;
  for (const Ink ink : order) {
    const auto& source = planes_[static_cast<int>(ink)];
    InkPlane plane{names[static_cast<int>(ink)], 1, std::vector<std::uint8_t>(row_bytes * height_, 0)};
    bool inked = false;
    for (int y = 0; y < height_ && row_bytes; ++y) {
      const std::uint8_t* from = &source[static_cast<std::size_t>(y) * stride_];
      std::uint8_t* to = &plane.data[static_cast<std::size_t>(y) * row_bytes];
      std::memcpy(to, from, row_bytes);
      // Done before the ink test, so spare bits alone cannot make a plane count as inked. Width 10
      // gives mask 0xC0.
      to[row_bytes - 1] &= last_mask;
      for (std::size_t i = 0; i < row_bytes && !inked; ++i) inked = to[i] != 0;
    }
    if (inked) planes.push_back(std::move(plane));
  }
  return planes;
}

Page InkPage::render(int x_resolution, int y_resolution) const {
  Page page;
  page.width = width_;
  page.height = height_;
  page.x_resolution = x_resolution;
  page.y_resolution = y_resolution;
  if (light_.empty())
    page.rgb.assign(static_cast<std::size_t>(width_) * height_ * 3, 0xFF);
  else
    page.rgb = light_;
  const std::size_t row_bytes = static_cast<std::size_t>(width_ + 7) / 8;
  for (int y = 0; y < height_; ++y) {
    const std::size_t base = static_cast<std::size_t>(y) * stride_;
    const std::uint8_t* c = &planes_[0][base];
    const std::uint8_t* m = &planes_[1][base];
    const std::uint8_t* ye = &planes_[2][base];
    const std::uint8_t* k = &planes_[3][base];
    std::uint8_t* out = &page.rgb[static_cast<std::size_t>(y) * width_ * 3];
    for (std::size_t xb = 0; xb < row_bytes; ++xb) {
      // Cyan and yellow on one white pixel clear red and blue, leaving green.
      const unsigned no_red = c[xb] | k[xb];
      const unsigned no_green = m[xb] | k[xb];
      const unsigned no_blue = ye[xb] | k[xb];
      if ((no_red | no_green | no_blue) == 0) continue;
      // At width 10 the second byte holds two dots; writing all eight would run into the next row.
      const int dots = std::min(8, width_ - static_cast<int>(xb * 8));
      std::uint8_t* px = out + xb * 8 * 3;
      for (int bit = 0; bit < dots; ++bit, px += 3) {
        const unsigned mask = 0x80u >> bit;
        if (no_red & mask) px[0] = 0;
        if (no_green & mask) px[1] = 0;
        if (no_blue & mask) px[2] = 0;
      }
    }
  }
  return page;
}

}  // namespace printers
