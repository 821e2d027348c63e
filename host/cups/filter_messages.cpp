/*
 * Routes the process's standard error through a pipe and rewrites its lines for CUPS on a second
 * thread. The constructor swaps the descriptor and starts relay; the destructor puts it back,
 * which ends the pipe, then joins the thread. Separately, a signal handler sets a flag that
 * cancelled_by_signal reads later.
 */
#include "host/cups/filter_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/bridge/terminal.h"

namespace host {
namespace {

void relay(int from, int to) {
  std::string pending;
  char block[4096];
  auto emit = [&](const std::string& line) {
    static const std::string ours = "printhost: ";
    const std::string out = line.rfind(ours, 0) == 0 ? "INFO: " + line.substr(ours.size()) : line;
    for (std::size_t done = 0; done < out.size();) {
      // A write may take only part of the line; on failure the rest of this line is dropped and
      // relay goes on draining the pipe.
      const ssize_t n = ::write(to, out.data() + done, out.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  };
  for (;;) {
    const ssize_t got = ::read(from, block, sizeof block);
    if (got <= 0) break;
    pending.append(block, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      emit(pending.substr(0, end + 1));
      pending.erase(0, end + 1);
    }
  }
  if (!pending.empty()) emit(pending + "\n");
  ::close(from);
}

}  // namespace

FilterMessages::FilterMessages() {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  // Text still buffered from before the swap must go to the original descriptor.
  std::fflush(stderr);
  original_stderr_ = ::dup(STDERR_FILENO);
  ::dup2(pipe_fds[1], STDERR_FILENO);
  ::close(pipe_fds[1]);
  relay_ = std::thread(relay, pipe_fds[0], original_stderr_);
}

FilterMessages::~FilterMessages() {
  // Still -1 when pipe2 failed, in which case no thread was started.
  if (original_stderr_ < 0) return;
  std::fflush(stderr);
  ::dup2(original_stderr_, STDERR_FILENO);  // closes the pipe's last writer: the relay ends
  relay_.join();
  ::close(original_stderr_);
}

namespace {
std::atomic<bool> g_cancelled{false};
extern "C" void on_cancel(int) { g_cancelled.store(true); }
}  // namespace

void watch_for_cancel() {
  struct sigaction sa {};
  sa.sa_handler = on_cancel;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
}

bool cancelled_by_signal() { return g_cancelled.load() || platform::termination_seen(); }

}  // namespace host
