/*
 * Checks two printers whose streams carry a header that places the picture on the page. The ASCII
 * one sends a header per pass, with ink, y, x, bytes per line and lines as digits, and closes the
 * page with ESC P 4. The word one sends a single header of low-byte-first words, x, lines, y and
 * dots per line, and its page ends with the last byte of the third pass.
 */
#include <gtest/gtest.h>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

std::unique_ptr<VirtualPrinter> printer(const char* module, int passes) {
  return make_virtual_printer(module, PageSetup{.page_width = 32, .page_height = 8, .x_resolution = 300,
                                                .y_resolution = 300, .pass_count = passes});
}
std::unique_ptr<VirtualPrinter> ascii(int passes = 4) { return printer("drv_sep300_ascii", passes); }
// Three passes, because this stream has no code that ends the page: the pass count tells the
// reader where the data stops.
std::unique_ptr<VirtualPrinter> word() { return printer("drv_sep203_word", 3); }

// At x 8, y 2: one line of one byte per pass; yellow dots 0-3, magenta 0, 1, 4, cyan 0, 2, 4, 5,
// black 6.
constexpr const char* kFourInks =
    "1B 'Z' 1B 'N' '01'"
    "1B 'I' '1' '0002' '0008' '001' '0001' F0"
    "1B 'I' '2' '0002' '0008' '001' '0001' C8"
    "1B 'I' '3' '0002' '0008' '001' '0001' AC"
    "1B 'I' '0' '0002' '0008' '001' '0001' 02"
    "1B 'P' '4'";

TEST(AsciiHeaderPrinter, EachPassLandsWhereItsHeaderSays) {
  auto p = ascii();
  const Page page = print(*p, bytes_of(kFourInks));
  ASSERT_FALSE(p->error()) << describe(*p->error());
  // F0, C8, AC and 02 read from the highest bit: dot 0 has yellow, magenta and cyan, so black; dot
  // 1 yellow and magenta, red; dot 4 magenta and cyan, blue; dot 6 just the black ink.
  const char* expected[] = {black, red, green, yellow, blue, cyan, black, white};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(colour_at(page, 8 + x, 2), expected[x]) << "dot " << x;
  EXPECT_EQ(colour_at(page, 7, 2), white);
  EXPECT_EQ(colour_at(page, 8, 1), white);
  EXPECT_EQ(colour_at(page, 8, 3), white);
}

TEST(AsciiHeaderPrinter, DataThatLooksLikeCommandsIsDots) {
  auto p = ascii(1);
  // The two data bytes 1B 50 are also how ESC P begins. The header's width of 002 and one line
  // must make the reader take them as dots before it looks for a command again.
  const Page page = print(*p, bytes_of("1B 'Z' 1B 'N' '01' 1B 'I' '0' '0000' '0000' '002' '0001' 1B 50 1B 'P' '4'"));
  ASSERT_FALSE(p->error()) << describe(*p->error());
  EXPECT_EQ(colour_at(page, 3, 0), black);   // 0x1B: dots 3, 4, 6, 7
  EXPECT_EQ(colour_at(page, 9, 0), black);   // 0x50: dots 9 and 11
  EXPECT_EQ(colour_at(page, 8, 0), white);
}

TEST(WordHeaderPrinter, OneHeaderThenThreePassesPackedLeastSignificantBitFirst) {
  auto p = word();
  // x 8, 2 lines, y 1, 8 dots a line; yellow 0x0F on both lines, magenta 0x01 then 0x00, cyan 0x80.
  const Page page = print(*p, bytes_of("1B 34 08 00 02 00 01 00 08 00  0F 0F  01 00  80 80"));
  ASSERT_FALSE(p->error()) << describe(*p->error());
  // With the lowest bit leftmost, 0F inks dots 0 to 3 of the picture, x 8 to 11, and 80 inks its
  // dot 7, x 15. Read the other way round, yellow would cover x 12 to 15.
  EXPECT_EQ(colour_at(page, 8, 1), red);       // yellow and magenta
  EXPECT_EQ(colour_at(page, 9, 1), yellow);
  EXPECT_EQ(colour_at(page, 15, 2), cyan);
  EXPECT_EQ(colour_at(page, 12, 1), white);
  EXPECT_EQ(colour_at(page, 8, 0), white);
}

TEST(PageHeaderPrinters, ReadTheSameInPiecesOfAnySize) {
  expect_same_in_pieces([] { return ascii(); }, bytes_of(kFourInks));
  expect_same_in_pieces([] { return word(); }, bytes_of("1B 34 08 00 02 00 01 00 08 00  0F 0F  01 00  80 80"));
}

TEST(AsciiHeaderPrinter, MalformedStreamsNameTheOffendingByte) {
  // A field is refused at the digit that is wrong, but a width only once it is complete: 009 bytes
  // is 72 dots on paper of 32, reported at offset 2, where the command starts.
  const BadStream cases[] = {
      {"no new page", "1B 'I' '1'", 0, "before the new page"},
      {"copies not 01", "1B 'Z' 1B 'N' '02'", 5, "copies"},
      {"ink 4", "1B 'Z' 1B 'I' '4'", 4, "takes '0' to '3'"},
      {"letter in a field", "1B 'Z' 1B 'I' '1' '00x0'", 7, "not an ASCII digit"},
      {"wider than the paper", "1B 'Z' 1B 'I' '1' '0000' '0000' '009' '0001'", 2, "wider than the paper"},
      {"cut inside the picture", "1B 'Z' 1B 'I' '1' '0000' '0000' '001' '0002' 00", 21, "1 of its 2 lines"},
      {"no end of page", "1B 'Z'", 2, "without the end of page"},
      {"bytes after the end", "1B 'Z' 1B 'P' '4' 00", 5, "after the end of the page"},
      {"unknown escape", "1B 'Z' 1B 'Q'", 2, "unknown command ESC 0x51"},
  };
  expect_refused([] { return ascii(); }, cases);
}

TEST(WordHeaderPrinter, MalformedStreamsNameTheOffendingByte) {
  // The header takes 10 bytes and each pass here one, so two data bytes end the stream at 12,
  // inside the third pass, and a fourth data byte, at 13, comes after the page is complete.
  const BadStream cases[] = {
      {"not the header", "1B 'Z'", 0, "unknown command ESC 0x5A"},
      {"dots not whole bytes", "1B 34 00 00 01 00 00 00 07 00", 8, "whole number of bytes"},
      {"cut in the third pass", "1B 34 00 00 01 00 00 00 08 00 00 00", 12, "1 of its 1 lines"},
      {"bytes after the last pass", "1B 34 00 00 01 00 00 00 08 00 00 00 00 00", 13, "after the end of the page"},
      {"no header at all", "", 0, "before the page header"},
  };
  expect_refused([] { return word(); }, cases);
}

}  // namespace
}  // namespace printers
