// The virtual printers of the continuous-tone and packet streams: samples land where the header
// puts them, scaled as the printer scales, whatever pieces the stream comes in; broken streams are
// refused at the byte that breaks them.
#include <gtest/gtest.h>

#include "printers/contone/contone_fs_printer.h"
#include "printers/contone/contone_pcl_printer.h"
#include "printers/contone/tek4693_printer.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

const PageSetup kSmallPage{8, 6, 160, 160};

const char* const kFsStream =
    "1B 'c1' 1C 'y0,2,8,1,1.' 1C 'e2,1,0.' 1C 'v4.' 1C 5C '2,2,0,1/1,1/1,.'"
    " FF 00  00 FF  00 00"  // line 0: red, green planes then blue: (FF,00,00) red and (00,FF,00) green
    " 00 80  00 80  FF 80"  // line 1: blue and mid grey
    " 1B 5C '-' 1B 5C '.'";

TEST(ContoneFsPrinter, SamplesLandAtTheOriginPlaneByPlane) {
  auto printer = make_contone_fs_printer(kSmallPage);
  const Page page = print(*printer, bytes_of(kFsStream));
  // Asserted first, because after a refusal the colour checks would fail without showing why.
  // gtest builds the message only on failure, so the absent error is not dereferenced when all is
  // well.
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 2, 1), red);
  EXPECT_EQ(colour_at(page, 3, 1), green);
  EXPECT_EQ(colour_at(page, 2, 2), blue);
  EXPECT_EQ(colour_at(page, 3, 2), "128,128,128");
  EXPECT_EQ(colour_at(page, 1, 1), white);
  EXPECT_EQ(colour_at(page, 2, 3), white);
  expect_same_in_pieces([] { return make_contone_fs_printer(kSmallPage); }, bytes_of(kFsStream));
}

TEST(ContoneFsPrinter, RefusesBrokenStreams) {
  // Each case gives a name, the stream, the offset of the refusal and part of the message. A bad
  // value is refused at the byte that completes its command, so the unknown format fails at its
  // full stop, byte 10. Input that runs out is reported at the stream's length, 3 + 12 + 17 + 3 =
  // 35 in the image case.
  const BadStream cases[] = {
      {"stray byte", "41", 0, "where a command"},
      {"unknown pixel format", "1B 'c1' 1C 'y0,1,8.'", 10, "pixel format"},
      {"image before the format", "1B 'c1' 1C 5C '2,2,0,1/1,1/1,.'", 19, "before its pixel format"},
      {"stream ends inside the image", "1B 'c1' 1C 'y0,2,8,1,1.' 1C 5C '2,2,0,1/1,1/1,.' 00 00 00", 35, "inside the image, at line 0 of 2"},
      {"no end of job", "1B 'c1' 1C 'y0,2,8,1,1.'", 15, "without the end of the job"},
      {"letter in parameters", "1C 'eA'", 2, "in the parameters"},
  };
  expect_refused([] { return make_contone_fs_printer(kSmallPage); }, cases);
}

// Source 2 x 1 printed 4 x 2 at the printable area's corner (cursor 75, 125 in 1/300 inch).
const char* const kPclStream =
    "1B 'E' 1B '*t240$' 1B '&l0e2X' 1B '&a0L' 1B '*p75x125Y'"
    " 1B 'h2T' 01 00 1B 'h2T' 00 01 0C 00 06 00 02 00 01 00"
    " FF 00  00 FF  00 00"
    " 0C";

TEST(ContonePclPrinter, ThePrinterScalesTheSourceToThePrintedSize) {
  auto printer = make_contone_pcl_printer(kSmallPage);
  const Page page = print(*printer, bytes_of(kPclStream));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  // The header's sizes come low byte first: 0C 00 by 06 00 prints as 4 by 2 dots, three units to a
  // dot, from a source of 02 00 by 01 00. Each source pixel so covers two columns, and the single
  // line fills both rows.
  for (int y : {0, 1}) {
    EXPECT_EQ(colour_at(page, 0, y), red) << y;
    EXPECT_EQ(colour_at(page, 1, y), red) << y;
    EXPECT_EQ(colour_at(page, 2, y), green) << y;
    EXPECT_EQ(colour_at(page, 3, y), green) << y;
    EXPECT_EQ(colour_at(page, 4, y), white) << y;
  }
  EXPECT_EQ(colour_at(page, 0, 2), white);
  expect_same_in_pieces([] { return make_contone_pcl_printer(kSmallPage); }, bytes_of(kPclStream));
}

TEST(ContonePclPrinter, GreyLinesCarryOnePlaneAndTheCursorMovesThePicture) {
  auto printer = make_contone_pcl_printer(kSmallPage);
  // Cursor (2 + 60) * 300 / 240 = 77.5 -> 77 across, (1 + 100) * 1.25 = 126.25 -> 126 down.
  const Page page = print(*printer, bytes_of("1B '*p78x127Y' 1B 'h2T' 01 00 1B 'h2T' 00 02 03 00 03 00 01 00 01 00 40 0C"));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  // The one sample, 40, serves for all three colours, and the printed size of 03 00 by 03 00 is a
  // single dot, so the neighbours to the left and above stay white.
  EXPECT_EQ(colour_at(page, 2, 1), "64,64,64");
  EXPECT_EQ(colour_at(page, 1, 1), white);
  EXPECT_EQ(colour_at(page, 2, 0), white);
}

TEST(ContonePclPrinter, RefusesBrokenStreams) {
  // An unknown mode is refused at the mode byte itself, 11, but an empty size only at the header's
  // last byte, 19. The last stream holds all its samples and is still refused at its end, byte 21,
  // because the form feed must follow.
  const BadStream cases[] = {
      {"raw samples without a raster header", "1B 'E' 10 20", 2, "where a command"},
      {"image format before raster mode", "1B 'h2T' 00 01 03 00 03 00 01 00 01 00", 13, "before raster mode"},
      {"unknown image mode", "1B 'h2T' 01 00 1B 'h2T' 00 07", 11, "image mode"},
      {"empty size", "1B 'h2T' 01 00 1B 'h2T' 00 01 00 00 03 00 01 00 01 00", 19, "empty size"},
      {"other resolution", "1B '*t300$'", 6, "resolution"},
      {"stream ends inside the raster", "1B 'h2T' 01 00 1B 'h2T' 00 02 03 00 06 00 01 00 02 00 40", 21, "source line 1 of 2"},
      {"no form feed", "1B 'h2T' 01 00 1B 'h2T' 00 02 03 00 03 00 01 00 01 00 40", 21, "without a form feed"},
  };
  expect_refused([] { return make_contone_pcl_printer(kSmallPage); }, cases);
}

// A print request for a picture 2 pixels wide and 3 lines a page, square pixels given, 24-bit.
std::string tek_request(const char* mode, const char* interpolation = "C0") {
  // Built as bytes first because the checksum runs over all of them, the opening 14 included. They
  // number 25, so the checksum is byte 25, the closing 02 is byte 26 and picture data begins at
  // byte 27.
  std::vector<std::uint8_t> h = bytes_of(std::string("14 D9 C0 80 82 C0 80 83 C2 C0 81 C1 80 A0 CD C1 ") + interpolation + " " + mode +
                                         " C1 C1 C0 C3 C9 95 82");
  unsigned sum = 0;
  for (std::uint8_t b : h) sum += b;
  char tail[16];
  // The checksum is the low seven bits of the sum, with the top bit set. For mode C3 and
  // interpolation C0 the bytes' low seven bits add up to 1100, which leaves 76 (4C) modulo 128 and
  // goes out as CC.
  std::snprintf(tail, sizeof tail, " %02X 02", (sum & 0x7F) | 0x80);
  std::string text;
  for (std::uint8_t b : h) {
    char one[4];
    std::snprintf(one, sizeof one, "%02X ", b);
    text += one;
  }
  return text + tail;
}

TEST(Tek4693Printer, LinesFillThePageHeightAndThePictureIsCentred) {
  // Page 8 x 6: three lines a page make two rows a line; two pixels two dots each, from x 2.
  const std::string stream = "05 " + tek_request("C3") + " FF 00 00  00 FF 00 02  FF FF FF  00 00 00 02  00 00 FF 80 80 80 02 01";
  auto printer = make_tek4693_printer(kSmallPage);
  const Page page = print(*printer, bytes_of(stream));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 2, 0), red);
  EXPECT_EQ(colour_at(page, 3, 1), red);
  EXPECT_EQ(colour_at(page, 4, 1), green);
  EXPECT_EQ(colour_at(page, 5, 0), green);
  EXPECT_EQ(colour_at(page, 4, 3), black);
  EXPECT_EQ(colour_at(page, 2, 5), blue);
  EXPECT_EQ(colour_at(page, 5, 4), "128,128,128");
  EXPECT_EQ(colour_at(page, 1, 0), white);
  EXPECT_EQ(colour_at(page, 6, 0), white);
  expect_same_in_pieces([] { return make_tek4693_printer(kSmallPage); }, bytes_of(stream));
}

TEST(Tek4693Printer, GreyModePrintsTheGreyOfEachSampleTriple) {
  const std::string stream = tek_request("D3") + " FF 00 00  00 00 FF 02 01";
  auto printer = make_tek4693_printer(kSmallPage);
  const Page page = print(*printer, bytes_of(stream));
  // The stream ends after one of the three lines, which brings a warning and not an error, so its
  // pixels can still be checked.
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  EXPECT_EQ(colour_at(page, 2, 0), "150,150,150");
  EXPECT_EQ(colour_at(page, 4, 0), "28,28,28");
}

TEST(Tek4693Printer, AnyByteStartsALineUntilTheRequestsLinesAreIn) {
  // 01 is the end code only after the third line: before that it is a sample, as every other byte.
  for (int v = 0; v < 256; ++v) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", v);
    const std::string sample = std::string(hex) + " " + hex + " " + hex;
    const std::string stream = tek_request("C3") + " " + sample + " 00 00 FF 02 " + sample + " FF FF FF 02 " + sample + " 00 00 00 02 01";
    auto printer = make_tek4693_printer(kSmallPage);
    const Page page = print(*printer, bytes_of(stream));
    ASSERT_FALSE(printer->error()) << v << ": " << describe(*printer->error());
    EXPECT_TRUE(printer->warnings().empty()) << v << ": " << describe(printer->warnings().front());
    const std::string grey = std::to_string(v) + "," + std::to_string(v) + "," + std::to_string(v);
    for (int y : {0, 2, 4}) EXPECT_EQ(colour_at(page, 2, y), grey) << v << " line " << y / 2;
    EXPECT_EQ(colour_at(page, 4, 0), blue) << v;
    EXPECT_EQ(colour_at(page, 4, 2), white) << v;
    EXPECT_EQ(colour_at(page, 4, 4), black) << v;
  }
}

TEST(Tek4693Printer, AJobStoppedShortEndsAtItsLastByte) {
  // One line of three, then the end code as the stream's last byte: a job stopped by Esc.
  const std::string stream = tek_request("C3") + " 00 00 FF 00 00 FF 02 01";
  auto printer = make_tek4693_printer(kSmallPage);
  const Page page = print(*printer, bytes_of(stream));
  ASSERT_FALSE(printer->error()) << describe(*printer->error());
  // Asserted because the next lines index the first warning. Its offset is that of the closing 01:
  // 27 bytes of request, 6 samples and one 02 put it at 34.
  ASSERT_EQ(printer->warnings().size(), 1u);
  EXPECT_EQ(printer->warnings()[0].offset, bytes_of(stream).size() - 1);
  EXPECT_NE(printer->warnings()[0].message.find("after 1 of its 3 lines"), std::string::npos) << printer->warnings()[0].message;
  EXPECT_EQ(colour_at(page, 2, 0), blue);
}

TEST(Tek4693Printer, RefusesBrokenStreams) {
  const std::string request = tek_request("C3");
  std::string bad_sum = request;
  bad_sum.replace(bad_sum.size() - 5, 2, "80");
  const std::string too_long = request + " 00 00 00 00 00 00 00 02";
  const std::string unended = request + " 00 00 00 00 00 00 02";
  // The table keeps pointers into the strings above, so they must be named and outlive it. A line
  // of 2 pixels has 6 samples, which makes byte 27 + 6 = 33 the first one too many. The last
  // request carries a correct checksum, 9A, so its field byte 41 is the only fault, reported at
  // the closing 02.
  const BadStream cases[] = {
      {"not a request", "41", 0, "print request"},
      {"checksum", bad_sum.c_str(), 26, "checksum"},
      {"line longer than the picture", too_long.c_str(), 33, "longer than its 2 pixels"},
      {"no end code", unended.c_str(), 34, "without the end code"},
      {"field byte that is no number", "14 C5 C0 41 C0 9A 02", 6, "no number"},
  };
  expect_refused([] { return make_tek4693_printer(kSmallPage); }, cases);
}

}  // namespace
}  // namespace printers
