/*
 * Checks that a command begins with ESC and notes where; a refused byte leaves the earlier offset
 * standing.
 */
#include "printers/language/command_start.h"

#include "printers/language/hex_byte.h"

namespace printers {

std::optional<std::string> CommandStart::take(std::uint8_t b, std::size_t offset) {
  if (b != esc) return "byte " + hex_byte(b) + " where a command (ESC) was expected";
  offset_ = offset;
  return std::nullopt;
}

}  // namespace printers
