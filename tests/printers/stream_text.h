#pragma once
// Printer streams written out in tests: "1B 'I' 30 '001' 80 00*415" is ESC, the letter I, 0x30,
// the digits 0 0 1, 0x80 and 415 zero bytes.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "printers/virtual_printer.h"

namespace printers_test {

std::vector<std::uint8_t> bytes_of(std::string_view text);

// Feeds `stream` to `printer` in pieces of `piece` bytes (all at once when 0) and finishes it.
printers::Page print(printers::VirtualPrinter& printer, const std::vector<std::uint8_t>& stream, std::size_t piece = 0);

using MakePrinter = std::function<std::unique_ptr<printers::VirtualPrinter>()>;

// The stream reads the same, without error, whatever size of pieces it arrives in: each of
// `pieces`, or every size from 1 to the stream's length when it is empty.
void expect_same_in_pieces(const MakePrinter& make, const std::vector<std::uint8_t>& stream,
                           std::vector<std::size_t> pieces = {});

// A stream a printer must refuse, the offset it must name and part of what it must say.
struct BadStream {
  const char* what;
  const char* stream;
  std::size_t offset;
  const char* message_part;
};
void expect_refused(const MakePrinter& make, std::span<const BadStream> cases);

// "r,g,b" of a page pixel, for readable failures.
std::string colour_at(const printers::Page& page, int x, int y);

// The page holds exactly these inked pixels, each in its colour, and white everywhere else.
struct Dot {
  int x, y;
  const char* colour;
};
void expect_only_dots(const printers::Page& page, std::initializer_list<Dot> dots);

inline constexpr const char* white = "255,255,255";
inline constexpr const char* black = "0,0,0";
inline constexpr const char* cyan = "0,255,255";
inline constexpr const char* magenta = "255,0,255";
inline constexpr const char* yellow = "255,255,0";
inline constexpr const char* red = "255,0,0";
inline constexpr const char* green = "0,255,0";
inline constexpr const char* blue = "0,0,255";

}  // namespace printers_test
