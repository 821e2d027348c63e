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
      left_((raster_width - page_width) / 2),
      top_((raster_height - page_height) / 2),
      capacity_(capacity) {}

std::unique_ptr<PictureReader> PageFeed::reader() { return std::make_unique<FeedReader>(*this, page_width_, page_height_); }

void PageFeed::put(std::vector<std::uint8_t> planes) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return abandoned_ || lines_.size() < capacity_; });
  if (abandoned_) return;
  lines_.push_back(std::move(planes));
  ++rows_put_;
  changed_.notify_all();
}

void PageFeed::push(unsigned y, const std::uint8_t* line) {
  if (y < static_cast<unsigned>(raster_height_)) raster_lines_ = std::max(raster_lines_, static_cast<int>(y) + 1);
  const int row = static_cast<int>(y) - top_;
  if (row < 0 || row >= page_height_ || row < rows_put_) return;
  // Rows the raster skipped (none from PAPPL, which gives every line) are white.
  while (rows_put_ < row) put(std::vector<std::uint8_t>(3 * static_cast<std::size_t>(page_width_), 255));
  const std::size_t width = static_cast<std::size_t>(page_width_);
  std::vector<std::uint8_t> planes(3 * width, 255);
  for (int x = 0; x < page_width_; ++x) {
    const int sx = x + left_;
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
    put(std::vector<std::uint8_t>(3 * static_cast<std::size_t>(page_width_), 255));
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
  std::memcpy(line, lines_.front().data(), lines_.front().size());
  lines_.pop_front();
  changed_.notify_all();
  return true;
}

}  // namespace host::printer_app
