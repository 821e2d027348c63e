#include "host/printer_app/page_feed.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "host/picture/picture_error.h"

namespace host::printer_app {
namespace {

class FeedReader final : public PictureReader {
 public:
  FeedReader(PageFeed& feed, int width, int height) : feed_(feed) {
    width_ = width;
    height_ = height;
  }
  void read_line(std::uint8_t* line) override {
    if (!feed_.pull(line)) throw PictureError(feed_.why());
  }

 private:
  PageFeed& feed_;
};

}  // namespace

PageFeed::PageFeed(int page_width, int page_height, int raster_width, int raster_height, int samples, std::size_t capacity)
    : page_width_(page_width),
      page_height_(page_height),
      raster_width_(raster_width),
      raster_height_(raster_height),
      samples_(samples),
      // In 64 bits: a raster width or height a client claims may be anything an int holds.
      left_(static_cast<int>((static_cast<long long>(raster_width) - page_width) / 2)),
      top_(static_cast<int>((static_cast<long long>(raster_height) - page_height) / 2)),
      capacity_(capacity) {}

std::unique_ptr<PictureReader> PageFeed::reader() { return std::make_unique<FeedReader>(*this, page_width_, page_height_); }

bool PageFeed::put(std::vector<std::uint8_t> planes) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return abandoned_ || lines_.size() < capacity_; });
  if (abandoned_) return false;
  lines_.push_back(std::move(planes));
  ++rows_put_;
  changed_.notify_all();
  return true;
}

void PageFeed::push(unsigned y, const std::uint8_t* line) {
  // A line past the raster's end is none of its lines; y is any unsigned, top_ may be negative.
  if (y >= static_cast<unsigned>(std::max(raster_height_, 0))) return;
  raster_lines_ = std::max(raster_lines_, static_cast<int>(y) + 1);
  const long long row = static_cast<long long>(y) - top_;
  if (row < 0 || row >= page_height_ || row < rows_put_) return;
  // Rows the raster skipped (none from PAPPL, which gives every line) are white. Once the job
  // has let go of the feed nothing is put, and the rows put no longer grow.
  while (rows_put_ < row)
    if (!put(std::vector<std::uint8_t>(3 * static_cast<std::size_t>(page_width_), 255))) return;
  const std::size_t width = static_cast<std::size_t>(page_width_);
  std::vector<std::uint8_t> planes(3 * width, 255);
  for (int x = 0; x < page_width_; ++x) {
    const long long sx = static_cast<long long>(x) + left_;
    if (sx < 0 || sx >= raster_width_) continue;
    const std::uint8_t* in = line + static_cast<std::size_t>(sx) * samples_;
    planes[x] = in[0];
    planes[width + x] = samples_ == 3 ? in[1] : in[0];
    planes[2 * width + x] = samples_ == 3 ? in[2] : in[0];
  }
  put(std::move(planes));
}

void PageFeed::finish() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (abandoned_ || rows_put_ >= page_height_) return;
    }
    if (!put(std::vector<std::uint8_t>(3 * static_cast<std::size_t>(page_width_), 255))) return;
  }
}

void PageFeed::cut_short(std::string why) {
  std::lock_guard lock(mutex_);
  cut_ = std::move(why);
  changed_.notify_all();
}

std::string PageFeed::why() const {
  std::lock_guard lock(mutex_);
  return !cut_.empty() ? cut_ : "the page was cancelled";
}

void PageFeed::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  changed_.notify_all();
}

bool PageFeed::pull(std::uint8_t* line) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return abandoned_ || !lines_.empty() || !cut_.empty(); });
  if (abandoned_ || lines_.empty()) return false;
  if (!lines_.front().empty()) std::memcpy(line, lines_.front().data(), lines_.front().size());
  lines_.pop_front();
  changed_.notify_all();
  return true;
}

}  // namespace host::printer_app
