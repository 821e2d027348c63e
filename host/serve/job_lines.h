#pragma once
// The job lines on standard output, written by a thread of their own: neither the accept loop nor
// a worker ever waits on the reader. Lines queue in memory up to a bound; past it a reader that
// takes nothing loses the newest lines, counted and said once on standard error. A line that
// cannot be written (the reader went away, the disk is full) is said once; serving goes on, and
// the exit status says so.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class JobLines {
 public:
  explicit JobLines(int fd, std::size_t most_queued = std::size_t{16} << 20);
  ~JobLines();
  JobLines(const JobLines&) = delete;
  JobLines& operator=(const JobLines&) = delete;

  // Queues `line` (without its line end).
  void write(std::string line);
  // Writes what is queued, giving up on a reader that takes nothing for `patience`, and stops
  // the writer. Whether every line was written.
  bool finish(std::chrono::milliseconds patience);

 private:
  void run();
  // Writes `text` whole; false when the descriptor failed, or took nothing for `patience` once
  // finishing.
  bool write_out(const std::string& text);
  void give_up(const std::string& why);

  const int fd_;
  const std::size_t most_queued_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
  std::size_t dropped_ = 0;  // lines not written
  bool said_full_ = false;
  bool failed_ = false;
  bool finishing_ = false;
  std::chrono::milliseconds patience_{0};
  std::thread writer_;
};

}  // namespace host
