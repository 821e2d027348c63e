#include "host/cups/raster_pages.h"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/cups/filter_messages.h"
#include "host/job/geometry.h"
#include "host/picture/picture_error.h"

namespace host {
namespace {

// The largest page taken: 300 dpi on a 60-inch roll.
constexpr unsigned kMaxSide = 18000;

bool grey(cups_cspace_t space) { return space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW; }
bool rgb(cups_cspace_t space) { return space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB || space == CUPS_CSPACE_ADOBERGB; }

}  // namespace

std::optional<Size> raster_printed_size(Size pixels, unsigned x_dpi, unsigned y_dpi, int x_resolution, int y_resolution, Size page) {
  if (x_dpi == 0 || y_dpi == 0 || x_resolution <= 0 || y_resolution <= 0 || page.width < 1 || page.height < 1) return std::nullopt;
  const auto scaled = [](int count, unsigned from, int to) {
    if (from == static_cast<unsigned>(to)) return std::int64_t{count};
    return std::max<std::int64_t>(1, (std::int64_t{count} * to * 2 + from) / (2 * std::int64_t{from}));
  };
  const std::int64_t width = scaled(pixels.width, x_dpi, x_resolution), height = scaled(pixels.height, y_dpi, y_resolution);
  if (width <= page.width && height <= page.height) return Size{static_cast<int>(width), static_cast<int>(height)};
  // Both are in the printer's dots here, so the fit keeps the page's shape on paper.
  const auto clamp = [](std::int64_t v) { return static_cast<int>(std::min<std::int64_t>(v, 1 << 30)); };
  return fit_to_page({clamp(width), clamp(height)}, page);
}

bool is_cups_raster(std::span<const std::uint8_t> head) {
  if (head.size() < 4) return false;
  const std::string_view m(reinterpret_cast<const char*>(head.data()), 4);
  for (const char* sync : {"RaSt", "tSaR", "RaS2", "2SaR", "RaS3", "3SaR"})
    if (m == sync) return true;
  return false;
}

// One page as a picture: each line read from the stream when the job asks for it.
class RasterPages::PageReader final : public PictureReader {
 public:
  PageReader(RasterPages& pages, int width, int height) : pages_(pages) {
    width_ = width;
    height_ = height;
  }
  void read_line(std::uint8_t* line) override { pages_.read_line(line); }

 private:
  RasterPages& pages_;
};

ssize_t RasterPages::read_input(void* context, unsigned char* buffer, std::size_t length) {
  auto& self = *static_cast<RasterPages*>(context);
  if (self.head_taken_ < self.head_.size()) {
    const std::size_t n = std::min(length, self.head_.size() - self.head_taken_);
    std::memcpy(buffer, self.head_.data() + self.head_taken_, n);
    self.head_taken_ += n;
    return static_cast<ssize_t>(n);
  }
  for (;;) {
    pollfd p{self.fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if ((self.cancel_ && self.cancel_->load()) || cancelled_by_signal()) return -1;
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const ssize_t got = ::read(self.fd_, buffer, length);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

RasterPages::RasterPages(int fd, std::vector<std::uint8_t> head) : fd_(fd), head_(std::move(head)) {
  raster_ = cupsRasterOpenIO(&RasterPages::read_input, this, CUPS_RASTER_READ);
  if (!raster_) throw PictureError("not a CUPS raster stream");
}

RasterPages::~RasterPages() { cupsRasterClose(raster_); }

std::unique_ptr<PictureReader> RasterPages::next(const std::atomic<bool>* cancel) {
  cancel_ = cancel;
  if (pages_ > 0) {
    // The rest of the page before: its lines stand between here and the next header.
    for (; lines_read_ < header_.cupsHeight; ++lines_read_)
      if (cupsRasterReadPixels(raster_, row_.data(), header_.cupsBytesPerLine) != header_.cupsBytesPerLine) return nullptr;
  }
  cups_page_header2_t& h = header_;
  h = {};
  if (!cupsRasterReadHeader2(raster_, &h)) {
    if (pages_ == 0) throw PictureError("the CUPS raster stream holds no page");
    return nullptr;
  }
  ++pages_;
  lines_read_ = 0;
  grey_ = grey(h.cupsColorSpace) && h.cupsNumColors <= 1;
  const bool is_rgb = rgb(h.cupsColorSpace) && h.cupsColorOrder == CUPS_ORDER_CHUNKED;
  if (h.cupsBitsPerColor != 8 || !(grey_ || is_rgb))
    throw PictureError(fmt::format("raster page {}: {} bits in colour space {} (this filter takes 8-bit grey or RGB)", pages_,
                                   h.cupsBitsPerColor, static_cast<int>(h.cupsColorSpace)));
  const unsigned samples = grey_ ? 1 : 3;
  if (h.cupsWidth == 0 || h.cupsHeight == 0 || h.cupsWidth > kMaxSide || h.cupsHeight > kMaxSide ||
      h.cupsBytesPerLine < h.cupsWidth * samples)
    throw PictureError(fmt::format("raster page {}: {} x {} pixels is no page this filter takes (at most {} a side)", pages_,
                                   h.cupsWidth, h.cupsHeight, kMaxSide));
  row_.resize(h.cupsBytesPerLine);
  return std::make_unique<PageReader>(*this, static_cast<int>(h.cupsWidth), static_cast<int>(h.cupsHeight));
}

void RasterPages::read_line(std::uint8_t* line) {
  const cups_page_header2_t& h = header_;
  if (lines_read_ >= h.cupsHeight || cupsRasterReadPixels(raster_, row_.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine)
    throw PictureError(fmt::format("raster page {} ends at line {} of {}", pages_, lines_read_, h.cupsHeight));
  ++lines_read_;
  // Grey is the same light in all three planes; chunked RGB is split into its planes.
  const std::size_t width = h.cupsWidth;
  std::uint8_t* red = line;
  std::uint8_t* green = line + width;
  std::uint8_t* blue = line + 2 * width;
  const std::uint8_t* in = row_.data();
  if (grey_) {
    std::memcpy(red, in, width);
    std::memcpy(green, in, width);
    std::memcpy(blue, in, width);
    return;
  }
  for (std::size_t x = 0; x < width; ++x) {
    red[x] = in[3 * x];
    green[x] = in[3 * x + 1];
    blue[x] = in[3 * x + 2];
  }
}

}  // namespace host
