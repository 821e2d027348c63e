#pragma once
// The pages of a CUPS raster stream, each read as a picture line by line while the job prints
// it: nothing of the stream is kept but the line being converted. A page comes in the sample
// layout of every picture (red, green and blue planes of 8-bit light values), so it is fitted
// and printed the way a picture file is.
#include <cups/raster.h>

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

class RasterPages {
 public:
  // Reads the stream from `fd` (not owned); `head` holds bytes already taken from it, which
  // come first. Throws PictureError when the stream is no CUPS raster.
  RasterPages(int fd, std::vector<std::uint8_t> head);
  ~RasterPages();
  RasterPages(const RasterPages&) = delete;
  RasterPages& operator=(const RasterPages&) = delete;

  // The next page, its header read, or nullptr after the last page. What is left of the page
  // before is skipped first, so the page's reader must be gone by then. Reads that wait for
  // input give up once `cancel` is set. Throws PictureError for a page this filter cannot read
  // (a colour space other than grey or RGB, another depth, no page at all); the reader throws
  // it for a page that ends early.
  std::unique_ptr<PictureReader> next(const std::atomic<bool>* cancel = nullptr);
  int pages_read() const { return pages_; }
  // The resolution the current page was made at, as its header says.
  unsigned x_dpi() const { return header_.HWResolution[0]; }
  unsigned y_dpi() const { return header_.HWResolution[1]; }

 private:
  class PageReader;
  static ssize_t read_input(void* context, unsigned char* buffer, std::size_t length);
  void read_line(std::uint8_t* line);

  int fd_;
  std::vector<std::uint8_t> head_;
  std::size_t head_taken_ = 0;
  const std::atomic<bool>* cancel_ = nullptr;
  cups_raster_t* raster_ = nullptr;
  cups_page_header2_t header_{};
  bool grey_ = false;
  unsigned lines_read_ = 0;  // of the current page
  std::vector<std::uint8_t> row_;
  int pages_ = 0;
};

}  // namespace host
