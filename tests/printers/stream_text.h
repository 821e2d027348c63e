#pragma once
// Printer streams written out in tests: "1B 'I' 30 '001' 80 00*415" is ESC, the letter I, 0x30,
// the digits 0 0 1, 0x80 and 415 zero bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printers/virtual_printer.h"

namespace printers_test {

std::vector<std::uint8_t> bytes_of(std::string_view text);

// Feeds `stream` to `printer` in pieces of `piece` bytes (all at once when 0) and finishes it.
printers::Page print(printers::VirtualPrinter& printer, const std::vector<std::uint8_t>& stream, std::size_t piece = 0);

// "r,g,b" of a page pixel, for readable failures.
std::string colour_at(const printers::Page& page, int x, int y);

inline constexpr const char* white = "255,255,255";
inline constexpr const char* black = "0,0,0";
inline constexpr const char* cyan = "0,255,255";
inline constexpr const char* magenta = "255,0,255";
inline constexpr const char* yellow = "255,255,0";
inline constexpr const char* red = "255,0,0";
inline constexpr const char* green = "0,255,0";
inline constexpr const char* blue = "0,0,255";

}  // namespace printers_test
