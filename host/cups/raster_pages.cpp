/*
 * Turns a CUPS raster stream into pictures, one page at a time, without holding a whole page. The
 * constructor takes the sync word, which settles byte order and compression; each call to next()
 * then skips what is left of the current page, checks the following header and hands out a reader.
 * That reader calls back into the stream object, where read_line takes a row from next_row, which
 * draws bytes through read_bytes and fill. Readers share one position, header and row buffer, so
 * pages go strictly in order, one reader at a time.
 */
#include "host/cups/raster_pages.h"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/cups/filter_messages.h"
#include "host/host_error.h"
#include "host/job/geometry.h"
#include "host/picture/decoders.h"
#include "host/picture/picture_error.h"

namespace host {
namespace {

// The colour spaces of CUPS raster by number, and the ones taken: grey light (W, SW) and RGB.
std::string space_name(std::uint32_t space) {
  static constexpr const char* kNames[] = {"W",     "RGB",   "RGBA",   "K",      "CMY",    "YMC",  "CMYK",
                                           "YMCK",  "KCMY",  "KCMYcm", "GMCK",   "GMCS",   "WHITE", "GOLD",
                                           "SILVER", "CIEXYZ", "CIELab", "RGBW", "SW",     "SRGB", "AdobeRGB"};
  // The number is the index into the table, so the order of the names matters: 18 gives SW, 20
  // gives AdobeRGB.
  if (space < std::size(kNames)) return kNames[space];
  // The digit is hexadecimal and starts at 1: space 32 is ICC1 and 46 is ICCF.
  if (space >= 32 && space <= 46) return fmt::format("ICC{:X}", space - 31);
  if (space >= 48 && space <= 62) return fmt::format("DEVICE{:X}", space - 47);
  // An empty name marks a number outside the table and both ranges; check_raster_header refuses
  // the page on it.
  return {};
}
bool grey(std::uint32_t space) { return space == 0 || space == 18; }
bool rgb(std::uint32_t space) { return space == 1 || space == 19 || space == 20; }

// Where the fields the filter reads lie in a page header: numbers of four bytes from byte 256.
namespace at {
constexpr std::size_t x_dpi = 276, y_dpi = 280, width = 372, height = 376, bits_per_color = 384, bits_per_pixel = 388,
                      bytes_per_line = 392, color_order = 396, color_space = 400, num_colors = 420;
}

std::uint32_t word(const std::uint8_t* p, bool big_endian) {
  // Each byte is widened before its shift, as a high byte moved 24 places would not fit a signed
  // int. The bytes 00 00 02 58 read big-endian give 600.
  return big_endian ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
                    : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

}  // namespace

std::optional<Size> raster_printed_size(Size pixels, unsigned x_dpi, unsigned y_dpi, int x_resolution, int y_resolution, Size page) {
  if (x_dpi == 0 || y_dpi == 0 || x_resolution <= 0 || y_resolution <= 0 || page.width < 1 || page.height < 1) return std::nullopt;
  const auto scaled = [](int count, unsigned from, int to) {
    if (from == static_cast<unsigned>(to)) return std::int64_t{count};
    // Rounds to the nearest dot in 64 bits and never goes below one: 101 pixels from 300 to 200
    // dpi are (40400 + 300) / 600 = 67.
    return std::max<std::int64_t>(1, (std::int64_t{count} * to * 2 + from) / (2 * std::int64_t{from}));
  };
  const std::int64_t width = scaled(pixels.width, x_dpi, x_resolution), height = scaled(pixels.height, y_dpi, y_resolution);
  // A page that fits keeps its scaled size; it is not enlarged to fill the paper.
  if (width <= page.width && height <= page.height) return Size{static_cast<int>(width), static_cast<int>(height)};
  // Both are in the printer's dots here, so the fit keeps the page's shape on paper.
  const auto clamp = [](std::int64_t v) { return static_cast<int>(std::min<std::int64_t>(v, 1 << 30)); };
  // The clamp keeps a huge scaled length within int, which the narrowing cast needs.
  return fit_to_page({clamp(width), clamp(height)}, page);
}

bool is_cups_raster(std::span<const std::uint8_t> head) {
  if (head.size() < 4) return false;
  const std::string_view m(reinterpret_cast<const char*>(head.data()), 4);
  // Three sync words, each in both byte orders.
  for (const char* sync : {"RaSt", "tSaR", "RaS2", "2SaR", "RaS3", "3SaR"})
    if (m == sync) return true;
  return false;
}

void check_raster_header(const RasterHeader& h, int page) {
  // Throws, so each check below may rely on the ones before it having passed.
  const auto refuse = [page](const std::string& why) { throw PictureError(fmt::format("raster page {}: {}", page, why)); };
  const std::string space = space_name(h.color_space);
  if (space.empty()) refuse(fmt::format("colour space {} is none CUPS raster has", h.color_space));
  if (!grey(h.color_space) && !rgb(h.color_space))
    refuse(fmt::format("colour space {} ({}); this filter takes grey (W, SW) or RGB (RGB, SRGB, AdobeRGB)", h.color_space, space));
  const unsigned samples = grey(h.color_space) ? 1 : 3;
  if (h.color_order > 2) refuse(fmt::format("colour order {} is none CUPS raster has", h.color_order));
  // One colour lies the same way in every order.
  if (samples > 1 && h.color_order != 0)
    refuse(fmt::format("colour order {} ({}); this filter takes RGB chunked", h.color_order, h.color_order == 1 ? "banded" : "planar"));
  if (h.bits_per_color != 8) refuse(fmt::format("{} bits per colour; this filter takes 8", h.bits_per_color));
  // Streams of the first version leave the count of colours 0.
  if (h.num_colors != 0 && h.num_colors != samples)
    refuse(fmt::format("{} colours in colour space {}, which has {}", h.num_colors, space, samples));
  // With 8 bits per sample this is 8 for grey and 24 for RGB.
  if (h.bits_per_pixel != 8 * samples)
    refuse(fmt::format("{} bits per pixel for {} colour{} of 8 bits", h.bits_per_pixel, samples, samples == 1 ? "" : "s"));
  if (h.width == 0 || h.height == 0) refuse(fmt::format("{} x {} pixels: the page is empty", h.width, h.height));
  // The area counts as well as the sides: 20000 x 20000 passes on each side but is 400,000,000
  // pixels and is refused. The side limit also keeps the later casts to int in range.
  if (h.width > max_picture_side || h.height > max_picture_side || std::uint64_t{h.width} * h.height > max_picture_pixels)
    refuse(fmt::format("{} x {} pixels is more than this filter takes ({} on a side, {} pixels in all)", h.width, h.height,
                       max_picture_side, max_picture_pixels));
  // Exact equality leaves no padding: 5100 RGB pixels need 15300 bytes. The row buffer takes its
  // size from this field, and the loops over a row count on whole pixels filling it.
  if (h.bytes_per_line != std::uint64_t{h.width} * samples)
    refuse(fmt::format("{} bytes a line for {} pixels of {} byte{} ({} expected)", h.bytes_per_line, h.width, samples,
                       samples == 1 ? "" : "s", std::uint64_t{h.width} * samples));
  if (h.x_dpi == 0 || h.y_dpi == 0) refuse(fmt::format("no resolution ({} x {} dpi)", h.x_dpi, h.y_dpi));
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
  // Not owned: the stream object must outlive the reader, and a reader kept past the following
  // next() would draw lines from the wrong page.
  RasterPages& pages_;
};

// Discards the buffer and loads it anew, so it is called only once everything in it is used. The
// bytes in head_ go first, then the descriptor; false means the end of the stream.
bool RasterPages::fill() {
  buffer_at_ = 0;
  buffer_end_ = 0;
  if (head_taken_ < head_.size()) {
    const std::size_t n = std::min(buffer_.size(), head_.size() - head_taken_);
    std::memcpy(buffer_.data(), head_.data() + head_taken_, n);
    head_taken_ += n;
    buffer_end_ = n;
    return true;
  }
  if (fd_ < 0) return false;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    // Waits at most 50 ms at a time, so a cancel is noticed even when the sender stays silent.
    const int ready = ::poll(&p, 1, 50);
    if ((cancel_ && cancel_->load()) || cancelled_by_signal()) throw HostError(exit_status::job_failed, "cancelled");
    // Other poll errors fall through to read, which reports its own failure.
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw PictureError(fmt::format("cannot read the CUPS raster stream: {}", std::strerror(errno)));
    buffer_end_ = static_cast<std::size_t>(got);
    return got > 0;
  }
}

std::size_t RasterPages::read_bytes(std::uint8_t* into, std::size_t count) {
  std::size_t have = 0;
  while (have < count) {
    // Going round again joins pieces, so a header or row may straddle two buffers, or head_ and
    // the descriptor.
    if (buffer_at_ == buffer_end_ && !fill()) break;
    const std::size_t n = std::min(count - have, buffer_end_ - buffer_at_);
    std::memcpy(into + have, buffer_.data() + buffer_at_, n);
    buffer_at_ += n;
    have += n;
  }
  return have;
}

RasterPages::RasterPages(int fd, std::vector<std::uint8_t> head) : fd_(fd), head_(std::move(head)), buffer_(1 << 16) {
  std::uint8_t sync[4];
  // Going through read_bytes lets a head shorter than four bytes be completed from the descriptor,
  // and leaves the position at the first page header.
  if (read_bytes(sync, 4) != 4 || !is_cups_raster(sync)) throw PictureError("not a CUPS raster stream");
  // "RaS2" as its bytes come is big-endian; the writer's own order reads it backwards ("2SaR").
  big_endian_ = sync[0] == 'R';
  // The version character is last in "RaS2" and first in "2SaR".
  const std::uint8_t version = big_endian_ ? sync[3] : sync[0];
  compressed_ = version == '2';
}

RasterPages::~RasterPages() = default;

bool RasterPages::next_row() {
  const std::size_t bytes = row_.size();
  if (!compressed_) return read_bytes(row_.data(), bytes) == bytes;
  // A repeated row is still in row_ from the call before, so nothing may alter row_ between calls.
  if (repeats_left_ > 0) {
    --repeats_left_;
    return true;
  }
  // A row: how many times it repeats less one, then runs of pixels. A count below 128 repeats the
  // pixel after it count + 1 times; 128 leaves the rest of the row white; above 128, 257 - count
  // pixels follow as they are. A run that would pass the end of the row ends with it.
  std::uint8_t count = 0;
  if (read_bytes(&count, 1) != 1) return false;
  // A count of 2 means three equal rows: this one and two more served without reading.
  repeats_left_ = count;
  const std::size_t pixel = grey_ ? 1 : 3;
  for (std::size_t x = 0; x < bytes;) {
    if (read_bytes(&count, 1) != 1) return false;
    // 0xFF is full light, which is white in grey and RGB alike.
    if (count == 128) {
      std::memset(row_.data() + x, 0xFF, bytes - x);
      break;
    }
    if (count > 128) {
      // A count of 255 means 2 literal pixels, six bytes in RGB; 129 means 128 pixels.
      const std::size_t n = std::min(bytes - x, (257u - count) * pixel);
      if (read_bytes(row_.data() + x, n) != n) return false;
      x += n;
      continue;
    }
    const std::size_t n = std::min(bytes - x, (count + 1u) * pixel);
    if (read_bytes(row_.data() + x, pixel) != pixel) return false;
    // Copies forward from the pixel just before, so the one pixel read spreads along the run: a
    // count of 4 in RGB fills 15 bytes from the first 3.
    for (std::size_t i = pixel; i < n; ++i) row_[x + i] = row_[x + i - pixel];
    x += n;
  }
  return true;
}

std::unique_ptr<PictureReader> RasterPages::next(const std::atomic<bool>* cancel) {
  cancel_ = cancel;
  if (pages_ > 0) {
    // The rest of the page before: its lines stand between here and the next header.
    for (; lines_read_ < header_.height; ++lines_read_)
      if (!next_row()) throw PictureError(fmt::format("raster page {} ends at line {} of {}", pages_, lines_read_, header_.height));
  }
  std::uint8_t bytes[kRasterHeaderBytes];
  // Nothing at all here is the regular end after the last page; a partial header is an error.
  const std::size_t got = read_bytes(bytes, sizeof bytes);
  if (got == 0) {
    if (pages_ == 0) throw PictureError("the CUPS raster stream holds no page");
    return nullptr;
  }
  // Counted before the checks, so their messages name the page being read, starting at 1.
  ++pages_;
  if (got < sizeof bytes)
    throw PictureError(fmt::format("raster page {}: the stream ends inside its header ({} of {} bytes)", pages_, got, sizeof bytes));
  RasterHeader& h = header_;
  const auto field = [&](std::size_t offset) { return word(bytes + offset, big_endian_); };
  h.x_dpi = field(at::x_dpi);
  h.y_dpi = field(at::y_dpi);
  h.width = field(at::width);
  h.height = field(at::height);
  h.bits_per_color = field(at::bits_per_color);
  h.bits_per_pixel = field(at::bits_per_pixel);
  h.bytes_per_line = field(at::bytes_per_line);
  h.color_order = field(at::color_order);
  h.color_space = field(at::color_space);
  h.num_colors = field(at::num_colors);
  // Must come before row_ is sized, as bytes_per_line is an unchecked claim until then.
  check_raster_header(h, pages_);
  lines_read_ = 0;
  // Repeats left over from the last row of the page before would otherwise pass for rows of this
  // one.
  repeats_left_ = 0;
  grey_ = grey(h.color_space);
  row_.assign(h.bytes_per_line, 0);
  return std::make_unique<PageReader>(*this, static_cast<int>(h.width), static_cast<int>(h.height));
}

void RasterPages::read_line(std::uint8_t* line) {
  const RasterHeader& h = header_;
  // The height is tested first, so asking for too many lines does not eat into the next header.
  if (lines_read_ >= h.height || !next_row())
    throw PictureError(fmt::format("raster page {} ends at line {} of {}", pages_, lines_read_, h.height));
  ++lines_read_;
  // Grey is the same light in all three planes; chunked RGB is split into its planes.
  const std::size_t width = h.width;
  // `line` must have room for 3 * width bytes, the planes one after another. At width 4, the RGB
  // pixel at x = 1 goes from bytes 3, 4, 5 to places 1, 5, 9.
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
