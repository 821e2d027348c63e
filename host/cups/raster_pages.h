#pragma once
// The pages of a CUPS raster stream, each read as a picture line by line while the job prints
// it: nothing of the stream is kept but the line being converted. A page comes in the sample
// layout of every picture (red, green and blue planes of 8-bit light values), so it is fitted
// and printed the way a picture file is.
//
// The stream is read here rather than through libcups, so that every field of a page header is
// checked against what the job can use before anything is allocated for the page: a header can
// claim lines of gigabytes, and libcups allocates what it claims.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/job/job_options.h"
#include "host/picture/picture_reader.h"

namespace host {

// The dots a raster page of `pixels` made at `x_dpi` x `y_dpi` prints as, on a `page` of a
// printer of `x_resolution` x `y_resolution` dpi. A page made at the printer's resolution is
// already in its dots and is taken line for line; at another resolution each axis scales by its
// own ratio, so the page keeps its size on paper whatever the shape of the dots. What comes out
// larger than the page is fitted into it keeping that shape. Nothing when either resolution is
// unknown (0): such a page is fitted as a picture is.
std::optional<Size> raster_printed_size(Size pixels, unsigned x_dpi, unsigned y_dpi, int x_resolution, int y_resolution, Size page);

// Whether `head` (the first four bytes of a stream) starts CUPS raster.
bool is_cups_raster(std::span<const std::uint8_t> head);

// The fields of a page header the filter reads, as the stream gives them (no value is taken as
// an enumeration before it is checked).
struct RasterHeader {
  std::uint32_t x_dpi = 0, y_dpi = 0;
  std::uint32_t width = 0, height = 0;
  std::uint32_t bits_per_color = 0, bits_per_pixel = 0, bytes_per_line = 0;
  std::uint32_t color_order = 0, color_space = 0, num_colors = 0;
};
// The size of a page header in the stream.
inline constexpr std::size_t kRasterHeaderBytes = 1796;

// Throws PictureError, in one line naming page `page`, for a header this filter cannot print:
// 8-bit grey (W, SW) or chunked 8-bit RGB (RGB, SRGB, AdobeRGB), bits per pixel and bytes per line
// that agree with the width, at most 65535 pixels a side and 268,435,456 in all, a resolution.
void check_raster_header(const RasterHeader& header, int page);

class RasterPages {
 public:
  // Reads the stream from `fd` (not owned; -1: the stream is `head` alone); `head` holds bytes
  // already taken from it, which come first. Throws PictureError when the stream is no CUPS
  // raster.
  RasterPages(int fd, std::vector<std::uint8_t> head);
  ~RasterPages();
  RasterPages(const RasterPages&) = delete;
  RasterPages& operator=(const RasterPages&) = delete;

  // The next page, its header read and checked, or nullptr after the last page. What is left of
  // the page before is skipped first, so the page's reader must be gone by then. Reads that wait
  // for input give up once `cancel` is set or SIGTERM came (HostError "cancelled"). Throws
  // PictureError for a page this filter cannot read (check_raster_header), a header cut short, or
  // no page at all; the reader throws it for a page that ends early.
  std::unique_ptr<PictureReader> next(const std::atomic<bool>* cancel = nullptr);
  int pages_read() const { return pages_; }
  // The resolution the current page was made at, as its header says.
  unsigned x_dpi() const { return header_.x_dpi; }
  unsigned y_dpi() const { return header_.y_dpi; }

 private:
  class PageReader;
  // Up to `count` bytes, fewer only at the end of the stream.
  std::size_t read_bytes(std::uint8_t* into, std::size_t count);
  bool fill();
  // The next row of the page into row_; false when the stream ends first.
  bool next_row();
  void read_line(std::uint8_t* line);

  int fd_;
  std::vector<std::uint8_t> head_;
  std::size_t head_taken_ = 0;
  const std::atomic<bool>* cancel_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  std::size_t buffer_at_ = 0, buffer_end_ = 0;
  bool big_endian_ = false;
  bool compressed_ = false;
  RasterHeader header_;
  bool grey_ = false;
  unsigned lines_read_ = 0;   // of the current page
  unsigned repeats_left_ = 0;  // of the row in row_, in a compressed stream
  std::vector<std::uint8_t> row_;
  int pages_ = 0;
};

}  // namespace host
