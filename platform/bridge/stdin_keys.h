#pragma once
// Standard input as the keyboard of a DOS program that asks questions (a dialogue tool).
//
// On a terminal each key arrives as it is typed, without the terminal's own echo or line editing
// (DOS echoes and edits); Enter and Backspace arrive as the codes DOS expects. From a pipe or file
// each byte is a key, and a line feed ends a line like Enter (a CR LF pair counts once). At the end
// of the input the keyboard has nothing more to give.
#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace platform {

class StdinKeys {
 public:
  // Only one may exist at a time; the terminal is put back as it was when it goes, and on
  // Ctrl-C or SIGTERM.
  explicit StdinKeys(Keyboard& keyboard);
  ~StdinKeys();
  StdinKeys(const StdinKeys&) = delete;
  StdinKeys& operator=(const StdinKeys&) = delete;

  // The next key from standard input, waiting for it; nothing at the end of the input.
  std::optional<std::uint16_t> next();

 private:
  Keyboard& keyboard_;
  bool raw_ = false;
  bool after_enter_ = false;
};

}  // namespace platform
