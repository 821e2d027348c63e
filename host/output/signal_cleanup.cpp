#include "host/output/signal_cleanup.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

namespace host::signal_cleanup {
namespace {

// A few slots of fixed storage: the handler reads them without locking or allocating.
constexpr int kSlots = 4;
constexpr std::size_t kPathMax = 4096;
char g_paths[kSlots][kPathMax];
std::atomic<bool> g_used[kSlots];

constexpr int kSignals[] = {SIGHUP, SIGQUIT, SIGINT, SIGTERM};
struct sigaction g_previous[std::size(kSignals)];
bool g_installed[std::size(kSignals)];
int g_registered = 0;
std::mutex g_lock;  // guards installation; never taken by the handler

extern "C" void on_fatal_signal(int signal_number) {
  for (int i = 0; i < kSlots; ++i)
    if (g_used[i].load()) ::unlink(g_paths[i]);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void install() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction current {};
    g_installed[i] = false;
    if (sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);  // one clean-up at a time
    g_installed[i] = sigaction(kSignals[i], &sa, &g_previous[i]) == 0;
  }
}

void uninstall() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction current {};
    // Put the default back only where nobody took the signal over meanwhile.
    if (g_installed[i] && sigaction(kSignals[i], nullptr, &current) == 0 && current.sa_handler == on_fatal_signal)
      sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
}

}  // namespace

int add(const char* path) {
  if (std::strlen(path) >= kPathMax) return -1;
  std::lock_guard guard(g_lock);
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i].load()) continue;
    std::strcpy(g_paths[i], path);
    g_used[i].store(true);
    if (g_registered++ == 0) install();
    return i;
  }
  return -1;
}

void remove(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard guard(g_lock);
  if (!g_used[slot].exchange(false)) return;
  if (--g_registered == 0) uninstall();
}

}  // namespace host::signal_cleanup
