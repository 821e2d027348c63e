#pragma once
// The real terminal as the emulated PC's keyboard: while a job runs, Esc typed on the terminal,
// Ctrl-C and SIGTERM all reach the machine as an Esc keystroke, at once or, with a delivery
// condition, only while that condition holds (the host ends the job between lines otherwise).
//
// A watcher thread reads the terminal in raw mode and sets an atomic flag; the keyboard check a
// driver makes per printer byte only reads that flag. A lone Esc counts; the Esc that starts a
// key's escape sequence (arrow keys and the like) does not.
#include <atomic>
#include <functional>
#include <thread>

#include "platform/keyboard.h"

namespace platform {

class TerminalKeys {
 public:
  // Watches standard input when it is a terminal, and Ctrl-C and SIGTERM in any case. Only one
  // may exist. `deliver_now`, when given, is asked before a request becomes an Esc keystroke.
  explicit TerminalKeys(Keyboard& keyboard, std::function<bool()> deliver_now = {});
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // True once Ctrl-C (SIGINT) or SIGTERM arrived.
  bool interrupted() const;
  // True once SIGTERM arrived.
  bool terminated() const;
  // True once an Esc came from the terminal.
  bool escaped() const { return escaped_.load(); }
  // Any of them.
  bool requested() const { return escaped() || interrupted(); }
  // Drops a request the machine has not taken yet: the host has acted on it itself.
  void withdraw() { request_.store(false); }
  // What asked to stop, for messages: "Esc", "Ctrl-C" or "a termination signal".
  const char* cause() const;

 private:
  void watch();

  Keyboard& keyboard_;
  std::atomic<bool> request_{false};
  std::atomic<bool> escaped_{false};
  std::atomic<bool> stop_{false};
  std::thread watcher_;
  bool raw_ = false;
  int stop_pipe_[2] = {-1, -1};
};

// True once SIGTERM arrived while a TerminalKeys watched, since the program started.
bool termination_seen();

}  // namespace platform
