/*
 * Checks how the host decodes JPEG and TIFF files built in memory by the encoders helpers. JPEG is
 * lossy, so its pixels are compared within a tolerance, while TIFF pixels must match exactly. The
 * failure tests cut files short, or patch a strip's offset or length through set_strip_field(),
 * and expect a PictureError.
 */
#include <gtest/gtest.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "host/picture/picture_error.h"
#include "host/picture/read_picture.h"
#include "encoders.h"
#include "picture_checks.h"

namespace {

using picture_checks::Rgb;
using namespace encoders;

// A smooth picture: what JPEG keeps well at its best quality.
host::Picture smooth_picture(int width, int height) {
  // Width and height must be at least 2, since the ramps divide by one less than each. Blue stays
  // near 128: at 64 x 64 it runs from 113 to 143.
  host::Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.set_pixel(x, y, static_cast<std::uint8_t>(x * 255 / (width - 1)), static_cast<std::uint8_t>(y * 255 / (height - 1)),
                        static_cast<std::uint8_t>(128 + (x - y) / 4));
  return picture;
}

TEST(Jpeg, ColourComesBackCloseToTheOriginal) {
  const host::Picture original = smooth_picture(48, 40);
  // 4:4:4 keeps colour at full resolution, so only quantisation and colour conversion can move a
  // sample.
  auto jpeg = compress(interleaved(original), 48, 40, TJPF_RGB, TJSAMP_444);
  EXPECT_LE(picture_checks::max_difference(host::decode_picture(jpeg), original), 3);
}

TEST(Jpeg, GreyscaleFillsAllThreePlanes) {
  std::vector<std::uint8_t> grey(32 * 16);
  // Each 32-pixel row is the same ramp 0, 8, ... 248, so column x should read x * 8 in any row.
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i % 32 * 8);
  auto jpeg = compress(grey, 32, 16, TJPF_GRAY, TJSAMP_GRAY);
  host::Picture picture = host::decode_picture(jpeg);
  for (int x = 0; x < 32; x += 5) {
    EXPECT_NEAR(picture.sample(x, 7, 0), x * 8, 3);
    EXPECT_EQ(picture.sample(x, 7, 0), picture.sample(x, 7, 1));
    EXPECT_EQ(picture.sample(x, 7, 0), picture.sample(x, 7, 2));
  }
}

TEST(Jpeg, TruncatedAndCorruptFilesAreRefused) {
  auto jpeg = compress(interleaved(smooth_picture(64, 64)), 64, 64, TJPF_RGB, TJSAMP_420);
  std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2));
  // Starts with the JPEG start-of-image marker FF D8, but no valid segments follow.
  std::vector<std::uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x13, 0x37, 0x00, 0x00};
  EXPECT_THROW(host::decode_picture(cut), host::PictureError);
  EXPECT_THROW(host::decode_picture(garbage), host::PictureError);
}

TEST(Tiff, RgbIsReadExactly) {
  const host::Picture original = picture_checks::test_pattern(9, 5);
  EXPECT_EQ(picture_checks::max_difference(host::decode_picture(tiff_of(interleaved(original), 9, 5, 3)), original), 0);
}

TEST(Tiff, GreyAndAlphaComeOutOnWhite) {
  auto grey = host::decode_picture(tiff_of({0, 100, 255}, 3, 1, 1));
  EXPECT_EQ(picture_checks::pixels_of(grey), (std::vector<Rgb>{{0, 0, 0}, {100, 100, 100}, {255, 255, 255}}));
  // Half-covering red over white: green is (0 * 128 + 255 * 127) / 255 = 127. The clear black
  // pixel becomes plain white, and the opaque one keeps its colour.
  auto alpha = host::decode_picture(tiff_of({255, 0, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255}, 3, 1, 4));
  EXPECT_EQ(picture_checks::pixels_of(alpha), (std::vector<Rgb>{{255, 127, 127}, {255, 255, 255}, {10, 20, 30}}));
}

TEST(Tiff, TruncatedFileIsRefused) {
  auto tiff = tiff_of(interleaved(picture_checks::test_pattern(30, 30)), 30, 30, 3);
  // libtiff puts the directory after the pixel data here, so the half that is left has a header
  // pointing past its end.
  std::vector<std::uint8_t> cut(tiff.begin(), tiff.begin() + static_cast<std::ptrdiff_t>(tiff.size() / 2));
  EXPECT_THROW(host::decode_picture(cut), host::PictureError);
}

// Entry `strip` of the strip tag `tag` set to `value`, in a little-endian TIFF made by tiff_of.
void set_strip_field(std::vector<std::uint8_t>& tiff, unsigned tag, unsigned strip, std::uint32_t value) {
  auto u16 = [&tiff](std::size_t at) { return static_cast<unsigned>(tiff[at] | tiff[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  // Bytes 4 to 7 of the header hold the offset of the first directory: a two-byte entry count,
  // then entries of 12 bytes each with tag, type, count and value.
  const std::size_t ifd = u32(4);
  for (unsigned i = 0; i < u16(ifd); ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != tag) continue;
    const bool shorts = u16(entry + 2) == TIFF_SHORT;
    // Values that fit in four bytes sit in the entry itself, otherwise the entry holds their
    // offset. One strip's value is inline; three SHORTs take 6 bytes and lie elsewhere.
    const std::size_t values = (shorts ? u32(entry + 4) * 2 : u32(entry + 4) * 4) <= 4 ? entry + 8 : u32(entry + 8);
    const std::size_t at = values + strip * (shorts ? 2 : 4);
    // A SHORT entry takes only the low two bytes, so the value must not exceed 65535 there; 60000
    // fits.
    for (unsigned b = 0; b < (shorts ? 2u : 4u); ++b) tiff[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
    return;
  }
  FAIL() << "no tag " << tag;
}

// A strip that lies past the end of the file, or claims more bytes than the file holds: the
// message names a row of the picture, not libtiff's "no row yet".
TEST(Tiff, AShortStripNamesARealRow) {
  // With one strip the failure is at row 0. With strips of two rows, strip 2 starts at row 4. The
  // ten by six picture has 180 bytes of samples, so both offset 1000 and length 60000 reach past
  // the file's end.
  const struct {
    const char* name;
    int rows_per_strip;
    unsigned tag, strip;
    std::uint32_t value;
    const char* row;
  } cases[] = {{"the only strip past the end", 0, TIFFTAG_STRIPOFFSETS, 0, 1000, "row 0"},
               {"the third strip too long", 2, TIFFTAG_STRIPBYTECOUNTS, 2, 60000, "row 4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tiff = tiff_of(interleaved(picture_checks::test_pattern(10, 6)), 10, 6, 3, c.rows_per_strip);
    set_strip_field(tiff, c.tag, c.strip, c.value);
    try {
      host::decode_picture(tiff);
      ADD_FAILURE() << "a short strip was accepted";
    } catch (const host::PictureError& error) {
      const std::string what = error.what();
      // 4294967295 is -1 as an unsigned 32-bit number, the row libtiff holds before it has read
      // one.
      EXPECT_EQ(what.find("4294967295"), std::string::npos) << what;
      EXPECT_NE(what.find(c.row), std::string::npos) << what;
    }
  }
}

}  // namespace
