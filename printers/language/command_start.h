#pragma once
// Where a command is due in a stream whose commands all begin with ESC.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace printers {

inline constexpr std::uint8_t esc = 0x1B;

class CommandStart {
 public:
  // Takes the byte at `offset` where a command must begin. ESC begins a command there; any other
  // byte is refused with the message that says so.
  std::optional<std::string> take(std::uint8_t b, std::size_t offset);

  // Where the last command began (its ESC).
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_ = 0;
};

}  // namespace printers
