#pragma once
// The picture a job sends, decoded beside it: a second thread reads the file line by line,
// resamples it on a window of lines where it must be fitted, and keeps the fitted lines (at most
// the module's line-buffer width across), so that a multi-pass job reads each pass from memory
// while the source itself is never held. The job waits only when it catches up with the decoder.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "driver_core/source_lines.h"
#include "host/picture/picture.h"
#include "host/picture/read_picture.h"

namespace host {

class FittedLines final : public driver::SourceLines {
 public:
  // Starts decoding `file` at once, to `width` x `height` (resampled when that is not the
  // picture's own size). `stop` is the flag the file's reads give up on; setting it stops the
  // decoder.
  FittedLines(std::unique_ptr<PictureFile> file, int width, int height, std::atomic<bool>& stop);
  ~FittedLines() override;
  FittedLines(const FittedLines&) = delete;
  FittedLines& operator=(const FittedLines&) = delete;

  int width() const override { return fitted_.width(); }
  int height() const override { return fitted_.height(); }
  // Waits for line `y`; nullptr when the file could not give it (see error()) or give_up() was
  // called.
  const std::uint8_t* line(int y) override;

  // Stops the decoder and any wait for it.
  void give_up();
  // Asked while the job waits for a line: true gives up (the user abandoned the job while the
  // picture was slow to come, from a pipe say).
  void set_give_up_check(std::function<bool()> check) { give_up_check_ = std::move(check); }
  // The one-line message of a file that ended early or was damaged, naming it; empty otherwise.
  std::string error() const;

 private:
  void decode();

  std::unique_ptr<PictureFile> file_;
  Picture fitted_;
  std::atomic<bool>& stop_;
  std::function<bool()> give_up_check_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  int lines_ready_ = 0;  // guarded by mutex_
  bool failed_ = false;  // guarded by mutex_
  std::string error_;    // guarded by mutex_
  std::thread decoder_;
};

}  // namespace host
