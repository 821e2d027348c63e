#pragma once
#include <cstdint>
#include <string>

namespace printers {

// "0x1B" for messages.
std::string hex_byte(std::uint8_t b);

}  // namespace printers
