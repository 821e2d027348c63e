#pragma once
// One raster page handed from PAPPL's raster callbacks to the print job. PAPPL pushes lines from
// its job thread; the job pulls them through a PictureReader on the decoder thread of its
// FittedLines. Between them a bounded queue: a push waits while the queue is full, a pull while it
// is empty. The page is cut from the raster the client sent: the module's page sits in the middle
// of it (the margins of the medium), and what the raster does not cover is white paper.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/picture/picture_reader.h"

namespace host::printer_app {

class PageFeed {
 public:
  // A page of `page_width` x `page_height` dots out of a raster of `raster_width` x
  // `raster_height` pixels with `samples` (1 grey, 3 RGB) 8-bit samples each.
  PageFeed(int page_width, int page_height, int raster_width, int raster_height, int samples, std::size_t capacity = 256);

  // Raster line `y` as PAPPL gives it. Lines above or below the page, lines past the raster's
  // height and lines at or above a row already put are dropped.
  void push(unsigned y, const std::uint8_t* line);
  // Whether every line of the raster came (PAPPL ends a page early when its raster is cut short).
  bool whole() const { return raster_lines_ >= raster_height_; }
  int raster_lines() const { return raster_lines_; }
  // The raster ended: the rest of the page is white.
  void finish();
  // The raster ended before its last line: the reader fails with `why` once it has read the
  // lines that came, so the job ends as for a picture cut short and no page is made of it.
  void cut_short(std::string why);
  // The job will read no more: pushes return at once from now on.
  void abandon();

  // The reader the job's FittedLines reads the page through (once).
  std::unique_ptr<PictureReader> reader();

  // The next page line in the planes of a line buffer; false when the page was abandoned or cut
  // short (why() says which).
  bool pull(std::uint8_t* line);
  std::string why() const;

 private:
  // Waits for room and queues one page row; false, with nothing queued, once abandoned.
  bool put(std::vector<std::uint8_t> planes);

  const int page_width_, page_height_, raster_width_, raster_height_, samples_;
  const int left_, top_;  // where the page starts in the raster (negative: the raster is smaller)
  const std::size_t capacity_;
  int rows_put_ = 0;
  int raster_lines_ = 0;  // raster lines pushed, by the last one's number (PAPPL's thread only)
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint8_t>> lines_;
  bool abandoned_ = false;
  std::string cut_;  // why the page ended early, when it did
};

}  // namespace host::printer_app
