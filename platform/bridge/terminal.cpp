/*
 * Turns Esc, Ctrl-C and SIGTERM into one shared request flag that the keyboard polls. The signal
 * handler sets it through a file-level pointer, the watcher thread directly. Separate flags
 * remember which source it was, so withdrawing the request does not erase the cause. Teardown
 * stops the thread first, then restores the terminal and signals, and detaches the flag last.
 */
#include "platform/bridge/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace platform {

namespace {

std::atomic<bool>* g_request = nullptr;
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_terminated{false};
std::atomic<bool> g_termination_seen{false};  // never reset: a filter asks after the job
termios g_saved{};
struct sigaction g_old_int {}, g_old_term {};

// The handler only stores to atomics. SIGTERM sets both the terminated and the interrupted flag,
// which is why cause() tests terminated first.
extern "C" void on_interrupt(int signal) {
  if (signal == SIGTERM) g_terminated.store(true);
  g_interrupted.store(true);
  if (signal == SIGTERM) g_termination_seen.store(true);
  if (g_request) g_request->store(true);
}

}  // namespace

bool termination_seen() { return g_termination_seen.load(); }

TerminalKeys::TerminalKeys(Keyboard& keyboard, std::function<bool()> deliver_now) : keyboard_(keyboard) {
  if (g_request) throw std::logic_error("the terminal is already being watched");
  g_request = &request_;
  g_interrupted.store(false);
  g_terminated.store(false);
  keyboard_.set_esc_request(&request_, std::move(deliver_now));

  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &g_old_int);
  sigaction(SIGTERM, &sa, &g_old_term);

  // The pipe exists to wake the watcher, whose poll has no timeout and would not notice stop_ by
  // itself.
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved) == 0 && pipe(stop_pipe_) == 0) {
    termios raw = g_saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // keep ISIG: Ctrl-C stays a signal
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    watcher_ = std::thread([this] { watch(); });
  }
}

TerminalKeys::~TerminalKeys() {
  stop_.store(true);
  if (watcher_.joinable()) {
    const char c = 0;
    (void)!::write(stop_pipe_[1], &c, 1);
    watcher_.join();
  }
  for (int fd : stop_pipe_)
    if (fd >= 0) ::close(fd);
  if (raw_) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  sigaction(SIGINT, &g_old_int, nullptr);
  sigaction(SIGTERM, &g_old_term, nullptr);
  // The keyboard and the handler both hold the address of request_, so both let go of it before
  // the member is destroyed.
  keyboard_.set_esc_request(nullptr);
  g_request = nullptr;
}

bool TerminalKeys::interrupted() const { return g_interrupted.load(); }
bool TerminalKeys::terminated() const { return g_terminated.load(); }

const char* TerminalKeys::cause() const {
  if (terminated()) return "a termination signal";
  if (interrupted()) return "Ctrl-C";
  return "Esc";
}

void TerminalKeys::watch() {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  while (!stop_.load()) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) {
      // After a hang-up poll would return at once every time, so the thread ends instead of
      // spinning.
      if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
      continue;
    }
    unsigned char c = 0;
    if (::read(STDIN_FILENO, &c, 1) != 1) break;
    if (c != kEsc) continue;
    // An escape sequence follows its Esc at once; a key press of Esc stands alone.
    pollfd next{STDIN_FILENO, POLLIN, 0};
    // Waits up to 30 ms for a following byte. An up arrow sends 1B 5B 41: the 5B arrives in time,
    // the waiting bytes are dropped and no request is made.
    if (poll(&next, 1, 30) > 0) {
      unsigned char drain[32];
      (void)!::read(STDIN_FILENO, drain, sizeof drain);
      continue;
    }
    escaped_.store(true);
    request_.store(true);
  }
}

}  // namespace platform
