/*
 * Readable text becomes printer bytes, the bytes are fed to a printer in chosen pieces, and the
 * resulting page is turned into colours that can be compared as strings. The check helpers build
 * on these steps and take a factory, not a printer, because each run needs one that has seen no
 * data. Nothing here keeps state between calls.
 */
#include "tests/printers/stream_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace printers_test {

// Spaces separate, quotes enclose literal characters, and anything else must be two hex digits
// with an optional repeat.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '\'') {
      // Everything up to the next quote is copied as it stands, spaces and asterisks included. A
      // quote character itself has to be written in hex.
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos) throw std::invalid_argument("unclosed quote");
      out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(i) + 1, text.begin() + static_cast<std::ptrdiff_t>(end));
      i = end + 1;
    } else {
      // Two characters are always taken, so a value below 10 needs its leading zero. Text that
      // does not start as a number makes stoul throw.
      const std::uint8_t b = static_cast<std::uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16));
      i += 2;
      std::size_t repeat = 1;
      if (i < text.size() && text[i] == '*') {
        std::size_t used = 0;
        // The repeat is decimal, unlike the byte. In 00*415, used becomes 3 and the index moves on
        // by 4, past the asterisk and digits.
        repeat = std::stoul(std::string(text.substr(i + 1)), &used);
        i += 1 + used;
      }
      out.insert(out.end(), repeat, b);
    }
  }
  return out;
}

printers::Page print(printers::VirtualPrinter& printer, const std::vector<std::uint8_t>& stream, std::size_t piece) {
  // The step must not be 0 or the loop would never advance. An empty stream writes nothing but is
  // still finished.
  if (piece == 0) piece = std::max<std::size_t>(stream.size(), 1);
  for (std::size_t at = 0; at < stream.size(); at += piece)
    printer.write(stream.data() + at, std::min(piece, stream.size() - at));
  // Finishing is part of the test, since errors about a stream that stops too early depend on
  // knowing that no more will come.
  return printer.finish();
}

void expect_same_in_pieces(const MakePrinter& make, const std::vector<std::uint8_t>& stream,
                           std::vector<std::size_t> pieces) {
  if (pieces.empty())
    for (std::size_t piece = 1; piece < stream.size(); ++piece) pieces.push_back(piece);
  // The run in one piece gives the picture that the others are held to.
  auto whole = make();
  const printers::Page expected = print(*whole, stream);
  for (std::size_t piece : pieces) {
    auto printer = make();
    const printers::Page page = print(*printer, stream, piece);
    EXPECT_FALSE(printer->error()) << "pieces of " << piece;
    EXPECT_EQ(page.rgb, expected.rgb) << "pieces of " << piece;
  }
}

void expect_refused(const MakePrinter& make, std::span<const BadStream> cases) {
  for (const BadStream& c : cases) {
    auto printer = make();
    print(*printer, bytes_of(c.stream));
    // ASSERT_TRUE leaves the function on failure, which protects the dereferences below but also
    // skips the remaining cases.
    ASSERT_TRUE(printer->error()) << c.what;
    EXPECT_EQ(printer->error()->offset, c.offset) << c.what << ": " << printers::describe(*printer->error());
    EXPECT_NE(printer->error()->message.find(c.message_part), std::string::npos)
        << c.what << ": " << printers::describe(*printer->error());
  }
}

std::string colour_at(const printers::Page& page, int x, int y) {
  // The check comes before the pixel is read, and its text matches no colour, so a position
  // outside the page fails with a clear message.
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return "off the page";
  const std::uint8_t* p = page.pixel(x, y);
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

void expect_only_dots(const printers::Page& page, std::initializer_list<Dot> dots) {
  for (const Dot& d : dots) EXPECT_EQ(colour_at(page, d.x, d.y), d.colour) << "dot " << d.x << ", " << d.y;
  // Counting the pixels that are not white catches ink nobody listed. The listed dots must be
  // distinct and not white themselves, or the totals will not agree.
  std::size_t inked = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) inked += colour_at(page, x, y) != white;
  EXPECT_EQ(inked, dots.size()) << "inked pixels";
}

}  // namespace printers_test
