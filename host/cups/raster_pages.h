#pragma once
// The pages of a CUPS raster stream, each written out as a binary PPM picture that the print job
// reads like any other picture, so a raster page takes the same path through the host as a file.
#include <cups/raster.h>

#include <string>

namespace host {

class RasterPages {
 public:
  explicit RasterPages(int fd);  // throws PictureError when the stream is no CUPS raster
  ~RasterPages();
  RasterPages(const RasterPages&) = delete;
  RasterPages& operator=(const RasterPages&) = delete;

  // Writes the next page to `ppm_path`; false after the last page. Throws PictureError for a
  // page this filter cannot read (a colour space other than grey or RGB, another depth, a
  // truncated page) and HostError when the file cannot be written.
  bool next(const std::string& ppm_path);
  int pages_read() const { return pages_; }

 private:
  cups_raster_t* raster_;
  int pages_ = 0;
};

}  // namespace host
