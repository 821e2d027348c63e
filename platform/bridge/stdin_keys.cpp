/*
 * Feeds standard input to the emulated keyboard, one byte per key, by installing next() as the
 * source the keyboard waits on. On a terminal it also switches off line editing and echo. The
 * saved settings are file-level state because the signal handler, which has no object to reach,
 * must restore them too.
 */
#include "platform/bridge/stdin_keys.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace platform {

namespace {

constexpr std::uint8_t kEnter = 0x0D, kLineFeed = 0x0A, kBackspace = 0x08, kDelete = 0x7F;

bool g_active = false;
bool g_raw = false;
termios g_saved{};
struct sigaction g_old_int {}, g_old_term {};

void restore_terminal() {
  if (g_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

// Puts the terminal back, then ends the process as the signal would have.
extern "C" void on_signal(int number) {
  restore_terminal();
  std::signal(number, SIG_DFL);
  std::raise(number);
}

}  // namespace

StdinKeys::StdinKeys(Keyboard& keyboard) : keyboard_(keyboard) {
  if (g_active) throw std::logic_error("standard input is already the keyboard");
  g_active = true;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved) == 0) {
    termios raw = g_saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // keep ISIG: Ctrl-C stays a signal
    // A read returns as soon as one byte is there and waits for it without a timeout.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &g_old_int);
    sigaction(SIGTERM, &sa, &g_old_term);
    raw_ = g_raw = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  keyboard_.set_wait_source([this] { return next(); });
}

StdinKeys::~StdinKeys() {
  keyboard_.set_wait_source(nullptr);
  if (raw_) {
    restore_terminal();
    sigaction(SIGINT, &g_old_int, nullptr);
    sigaction(SIGTERM, &g_old_term, nullptr);
  }
  g_raw = false;
  g_active = false;
}

std::optional<std::uint16_t> StdinKeys::next() {
  for (;;) {
    unsigned char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    // The flag covers just the byte after a CR: CR LF LF gives Enter for the CR, skips the first
    // LF and returns Enter for the second.
    const bool follows_enter = after_enter_;
    after_enter_ = c == kEnter;
    if (c == kLineFeed) {
      if (follows_enter) continue;  // the second half of CR LF
      return kEnter;
    }
    if (c == kDelete) return kBackspace;
    return c;
  }
}

}  // namespace platform
