/*
 * Decodes a picture on its own thread into a page-sized buffer, while the job takes lines from it.
 * The decoder writes lines without the lock and then publishes their count under it, and line()
 * waits for that count. A shared stop flag ends both sides.
 */
#include "host/picture/fitted_lines.h"

#include <chrono>
#include <vector>

#include "host/picture/picture_error.h"
#include "host/picture/resample.h"

namespace host {
namespace {
// Lines decoded between two wake-ups of a waiting job: few enough that the job starts at once.
constexpr int lines_per_signal = 8;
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
  // An exception that left the thread would end the process, so it becomes a flag and a message
  // for the waiting side.
  try {
    const bool same = reader.width() == fitted_.width() && reader.height() == fitted_.height();
    std::unique_ptr<LineResampler> resampler;
    if (!same)
      resampler = std::make_unique<LineResampler>(reader.width(), reader.height(), fitted_.width(), fitted_.height(),
                                                  [this](std::uint8_t* line) {
                                                    // Checked here as well because, when shrinking, one
                                                    // fitted line can take many source lines.
                                                    if (stop_.load()) throw PictureError("reading given up");
                                                    file_->read_line(line);
                                                  });
    for (int y = 0; y < fitted_.height(); ++y) {
      if (stop_.load()) break;
      if (resampler)
        resampler->next_line(fitted_.line(y));
      else
        file_->read_line(fitted_.line(y));
      // The last line is published even when it does not complete a group: a height of 20 signals
      // at 8, 16 and 20.
      if ((y + 1) % lines_per_signal == 0 || y + 1 == fitted_.height()) publish(y + 1);
    }
  } catch (const std::exception& error) {
    std::lock_guard lock(mutex_);
    failed_ = true;
    // A stop that was asked for is not an error, so the message stays empty.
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
