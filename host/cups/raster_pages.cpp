/*
 * Reads a CUPS raster stream page by page and writes each page as a binary PPM. The constructor
 * opens the stream, then the caller repeats next until it returns false. The stream is read
 * forward only, so a page's header and all its lines must be consumed before the next header.
 */
#include "host/cups/raster_pages.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "host/host_error.h"
#include "host/picture/picture_error.h"

namespace host {
namespace {

// The largest page taken: 300 dpi on a 60-inch roll.
constexpr unsigned kMaxSide = 18000;

// In these spaces 0 is black and the top value white, as in PPM, so samples need no inversion.
bool grey(cups_cspace_t space) { return space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW; }
bool rgb(cups_cspace_t space) { return space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB || space == CUPS_CSPACE_ADOBERGB; }

}  // namespace

RasterPages::RasterPages(int fd) : raster_(cupsRasterOpen(fd, CUPS_RASTER_READ)) {
  if (!raster_) throw PictureError("not a CUPS raster stream");
}

// Closes the stream but not the descriptor, which is left to the caller.
RasterPages::~RasterPages() { cupsRasterClose(raster_); }

bool RasterPages::next(const std::string& ppm_path) {
  cups_page_header2_t h{};
  if (!cupsRasterReadHeader2(raster_, &h)) {
    if (pages_ == 0) throw PictureError("the CUPS raster stream holds no page");
    return false;
  }
  ++pages_;
  const bool is_grey = grey(h.cupsColorSpace) && h.cupsNumColors <= 1;
  const bool is_rgb = rgb(h.cupsColorSpace) && h.cupsColorOrder == CUPS_ORDER_CHUNKED;
  if (h.cupsBitsPerColor != 8 || !(is_grey || is_rgb))
    throw PictureError(fmt::format("raster page {}: {} bits in colour space {} (this filter takes 8-bit grey or RGB)", pages_,
                                   h.cupsBitsPerColor, static_cast<int>(h.cupsColorSpace)));
  const unsigned samples = is_grey ? 1 : 3;
  // The side limits are tested before the product, which then stays at or below 54000. A line may
  // be longer than its pixels need, but not shorter.
  if (h.cupsWidth == 0 || h.cupsHeight == 0 || h.cupsWidth > kMaxSide || h.cupsHeight > kMaxSide ||
      h.cupsBytesPerLine < h.cupsWidth * samples)
    throw PictureError(fmt::format("raster page {}: {} x {} pixels is no page this filter takes (at most {} a side)", pages_,
                                   h.cupsWidth, h.cupsHeight, kMaxSide));

  std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen(ppm_path.c_str(), "wb"), std::fclose);
  if (!out) throw bad_input("cannot write " + ppm_path);
  std::fprintf(out.get(), "P6\n%u %u\n255\n", h.cupsWidth, h.cupsHeight);
  std::vector<unsigned char> line(h.cupsBytesPerLine), rgb_line(static_cast<std::size_t>(h.cupsWidth) * 3);
  for (unsigned y = 0; y < h.cupsHeight; ++y) {
    // Whole lines are read, padding included, to stay in step with the stream; only width * 3
    // bytes of each are written.
    if (cupsRasterReadPixels(raster_, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine)
      throw PictureError(fmt::format("raster page {} ends at line {} of {}", pages_, y, h.cupsHeight));
    const unsigned char* row = line.data();
    if (is_grey) {
      for (unsigned x = 0; x < h.cupsWidth; ++x) rgb_line[x * 3] = rgb_line[x * 3 + 1] = rgb_line[x * 3 + 2] = line[x];
      row = rgb_line.data();
    }
    if (std::fwrite(row, 1, rgb_line.size(), out.get()) != rgb_line.size()) throw bad_input("cannot write " + ppm_path);
  }
  // release() prevents a second close, and fclose reports errors from the last buffered bytes.
  if (std::fclose(out.release()) != 0) throw bad_input("cannot write " + ppm_path);
  return true;
}

}  // namespace host
