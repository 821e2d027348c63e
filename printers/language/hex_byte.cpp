/*
 * Both digits are written, high half first, so 7 gives "0x07".
 */
#include "printers/language/hex_byte.h"

namespace printers {

std::string hex_byte(std::uint8_t b) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return std::string{'0', 'x', digits[b >> 4], digits[b & 15]};
}

}  // namespace printers
