#include "host/picture/fitted_lines.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <vector>

#include "host/picture/picture_error.h"
#include "host/picture/resample.h"

namespace host {
namespace {
// Lines decoded between two wake-ups of a waiting job: few enough that the job starts at once.
constexpr int lines_per_signal = 8;
// Source lines the reader may be ahead of the resampler, and how many lines a waiting side waits
// for (lines to take, room to read into): waking the other side once per few lines, not per line.
constexpr int lines_ahead = 64;
constexpr int lines_per_wake = 8;

// Source lines read on a thread of their own while the decoder thread resamples the ones before,
// so that decoding the file (inflating and unfiltering a PNG, say) and resampling take turns on
// two processors instead of one. A ring of `lines_ahead` lines; an error of the reader is thrown
// by the take that would have got its line.
class SourceAhead {
 public:
  SourceAhead(PictureFile& file, int lines, std::atomic<bool>& stop)
      : lines_(lines),
        line_size_(static_cast<std::size_t>(file.reader().width()) * Picture::plane_count),
        ring_(line_size_ * lines_ahead),
        stop_(stop) {
    reader_ = std::thread([this, &file, lines] { read(file, lines); });
  }
  ~SourceAhead() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    reader_.join();
  }

  // The next source line, copied to `line`.
  void take(std::uint8_t* line) {
    std::unique_lock lock(mutex_);
    if (read_ == taken_) {
      taker_waits_ = true;
      // A bounded wait: the stop flag is set without a word to this side.
      const long wanted = std::min<long>(taken_ + lines_per_wake, lines_);
      while (!changed_.wait_for(lock, std::chrono::milliseconds(50),
                                [&] { return read_ >= wanted || error_ || stop_.load(); })) {
      }
      taker_waits_ = false;
    }
    if (read_ == taken_) {
      if (error_) std::rethrow_exception(error_);
      throw PictureError("reading given up");
    }
    lock.unlock();
    std::memcpy(line, slot(taken_), line_size_);
    lock.lock();
    ++taken_;
    if (reader_waits_ && read_ - taken_ <= lines_ahead - lines_per_wake) changed_.notify_all();
  }

 private:
  std::uint8_t* slot(long n) { return ring_.data() + static_cast<std::size_t>(n % lines_ahead) * line_size_; }

  void read(PictureFile& file, int lines) {
    try {
      for (long n = 0; n < lines; ++n) {
        {
          std::unique_lock lock(mutex_);
          if (n - taken_ >= lines_ahead && !closed_) {
            reader_waits_ = true;
            changed_.wait(lock, [&] { return n - taken_ <= lines_ahead - lines_per_wake || closed_; });
            reader_waits_ = false;
          }
          if (closed_) return;
        }
        if (stop_.load()) throw PictureError("reading given up");
        file.read_line(slot(n));
        std::lock_guard lock(mutex_);
        read_ = n + 1;
        if (taker_waits_ && (read_ - taken_ >= lines_per_wake || read_ == lines)) changed_.notify_all();
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      error_ = std::current_exception();
      changed_.notify_all();
    }
  }

  long lines_;
  std::size_t line_size_;
  std::vector<std::uint8_t> ring_;
  std::atomic<bool>& stop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  long read_ = 0;    // guarded by mutex_
  long taken_ = 0;   // guarded by mutex_
  bool closed_ = false;  // guarded by mutex_
  // Who sleeps on `changed_` (guarded by mutex_): a side wakes the other only when it waits.
  bool taker_waits_ = false, reader_waits_ = false;
  std::exception_ptr error_;  // guarded by mutex_
  std::thread reader_;
};
}  // namespace

FittedLines::FittedLines(std::unique_ptr<PictureFile> file, int width, int height, std::atomic<bool>& stop)
    : file_(std::move(file)), fitted_(width, height), stop_(stop) {
  decoder_ = std::thread([this] { decode(); });
}

// Without giving up first, the join would last until the whole picture was decoded.
FittedLines::~FittedLines() {
  give_up();
  decoder_.join();
}

void FittedLines::decode() {
  PictureReader& reader = file_->reader();
  auto publish = [this](int count) {
    std::lock_guard lock(mutex_);
    lines_ready_ = count;
    ready_.notify_all();
  };
  try {
    const bool same = reader.width() == fitted_.width() && reader.height() == fitted_.height();
    std::unique_ptr<SourceAhead> ahead;
    std::unique_ptr<LineResampler> resampler;
    if (!same) {
      ahead = std::make_unique<SourceAhead>(*file_, reader.height(), stop_);
      resampler = std::make_unique<LineResampler>(reader.width(), reader.height(), fitted_.width(), fitted_.height(),
                                                  [this, &ahead](std::uint8_t* line) {
                                                    if (stop_.load()) throw PictureError("reading given up");
                                                    ahead->take(line);
                                                  });
    }
    for (int y = 0; y < fitted_.height(); ++y) {
      if (stop_.load()) break;
      if (resampler)
        resampler->next_line(fitted_.line(y));
      else
        file_->read_line(fitted_.line(y));
      if ((y + 1) % lines_per_signal == 0 || y + 1 == fitted_.height()) publish(y + 1);
    }
  } catch (const std::exception& error) {
    std::lock_guard lock(mutex_);
    failed_ = true;
    if (!stop_.load()) error_ = error.what();
    ready_.notify_all();
  }
}

const std::uint8_t* FittedLines::line(int y) {
  std::unique_lock lock(mutex_);
  auto here = [&] { return lines_ready_ > y || failed_ || stop_.load(); };
  while (!ready_.wait_for(lock, std::chrono::milliseconds(50), here)) {
    // The check runs with the mutex held, so it must not call give_up() or error(), which lock it
    // too.
    if (give_up_check_ && give_up_check_()) {
      stop_.store(true);
      return nullptr;
    }
  }
  // Lines already published are served even after a failure or stop. They are not written again,
  // so the pointer can be read without the lock.
  if (lines_ready_ > y) return fitted_.line(y);
  return nullptr;
}

void FittedLines::give_up() {
  std::lock_guard lock(mutex_);
  stop_.store(true);
  ready_.notify_all();
}

std::string FittedLines::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

}  // namespace host
