/*
 * Passes lines from the calling threads to one writer thread through a queue guarded by a mutex.
 * write() only appends and wakes the writer; run() takes one line at a time and writes it with the
 * mutex released, so a slow descriptor holds up the writer alone. Once the descriptor has failed,
 * later lines are only counted, and finish() reports the loss.
 */
#include "host/serve/job_lines.h"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {
namespace {
// What one write puts into a pipe the reader made room for: a pipe that polls writable takes this
// much without blocking.
constexpr std::size_t kChunk = 4096;
}  // namespace

JobLines::JobLines(int fd, std::size_t most_queued) : fd_(fd), most_queued_(most_queued) {
  writer_ = std::thread([this] { run(); });
}

JobLines::~JobLines() {
  if (writer_.joinable()) finish(std::chrono::milliseconds(0));
}

void JobLines::write(std::string line) {
  line += '\n';
  std::lock_guard lock(mutex_);
  if (failed_ || finishing_) {
    ++dropped_;
    return;
  }
  // The size includes the line end, and a line that exactly fills the bound is still taken; the
  // line the writer has in hand no longer counts.
  if (queued_bytes_ + line.size() > most_queued_) {
    ++dropped_;
    if (!said_full_)
      fmt::print(stderr, "printhost: the reader of the job lines takes none of them; the lines that do not fit in {} MiB are lost\n",
                 most_queued_ >> 20);
    said_full_ = true;
    return;
  }
  queued_bytes_ += line.size();
  queue_.push_back(std::move(line));
  changed_.notify_all();
}

bool JobLines::finish(std::chrono::milliseconds patience) {
  {
    // The lock ends with this block: the writer needs the mutex to drain the queue, so joining
    // while holding it would deadlock.
    std::lock_guard lock(mutex_);
    finishing_ = true;
    patience_ = patience;
    changed_.notify_all();
  }
  if (writer_.joinable()) writer_.join();
  std::lock_guard lock(mutex_);
  return !failed_ && dropped_ == 0;
}

void JobLines::give_up(const std::string& why) {
  std::lock_guard lock(mutex_);
  // Counts the lines still queued; run() adds the one in hand when write_out() returns false.
  dropped_ += queue_.size();
  queue_.clear();
  queued_bytes_ = 0;
  if (!failed_) fmt::print(stderr, "printhost: cannot write the job lines to standard output ({}); serving goes on without them\n", why);
  failed_ = true;
}

void JobLines::run() {
  for (;;) {
    std::string text;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || finishing_; });
      // Empty here means finishing: lines queued before the stop are written first.
      if (queue_.empty()) break;
      text = std::move(queue_.front());
      queue_.pop_front();
      queued_bytes_ -= text.size();
    }
    if (!write_out(text)) {
      std::lock_guard lock(mutex_);
      ++dropped_;
    }
  }
  std::lock_guard lock(mutex_);
  if (dropped_ > 0 && !failed_)
    fmt::print(stderr, "printhost: {} job line{} not written to standard output\n", dropped_, dropped_ == 1 ? " was" : "s were");
}

bool JobLines::write_out(const std::string& text) {
  auto idle_since = std::chrono::steady_clock::now();
  for (std::size_t done = 0; done < text.size();) {
    // Wait for room, looking now and then whether a stop has run out of patience.
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) {
      give_up(std::strerror(errno));
      return false;
    }
    if (ready <= 0) {
      std::lock_guard lock(mutex_);
      // The clock runs from the last bytes taken, or from the start of this line, not from
      // finish(): with a patience of 5 s, a reader already stuck for 8 s is given up at this
      // check.
      if (finishing_ && std::chrono::steady_clock::now() - idle_since >= patience_) {
        if (!failed_)
          fmt::print(stderr, "printhost: standard output took no job line for {} ms; the rest are not written\n", patience_.count());
        failed_ = true;
        dropped_ += queue_.size();
        queue_.clear();
        return false;
      }
      continue;
    }
    if (p.revents & (POLLERR | POLLNVAL)) {
      give_up("the reader went away");
      return false;
    }
    // May take fewer bytes than asked; the loop goes on from `done`. A closed pipe comes back as
    // an error here because serve() ignores SIGPIPE.
    const ssize_t n = ::write(fd_, text.data() + done, std::min(kChunk, text.size() - done));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      give_up(n < 0 ? std::strerror(errno) : "nothing written");
      return false;
    }
    done += static_cast<std::size_t>(n);
    idle_since = std::chrono::steady_clock::now();
  }
  return true;
}

}  // namespace host
