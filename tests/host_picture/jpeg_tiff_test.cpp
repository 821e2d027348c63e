/*
 * Encodes small pictures as JPEG and TIFF with the helpers of encoders.h, decodes them with the
 * host's reader and compares the samples. JPEG loses a little even at quality 100, so its tests
 * allow a difference of 3, while TIFF must come back exact. Files cut in half or filled with
 * nonsense must raise PictureError.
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
  // near the middle: at 64 by 64 it runs from 113 to 143.
  host::Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.set_pixel(x, y, static_cast<std::uint8_t>(x * 255 / (width - 1)), static_cast<std::uint8_t>(y * 255 / (height - 1)),
                        static_cast<std::uint8_t>(128 + (x - y) / 4));
  return picture;
}

TEST(Jpeg, ColourComesBackCloseToTheOriginal) {
  const host::Picture original = smooth_picture(48, 40);
  auto jpeg = compress(interleaved(original), 48, 40, TJPF_RGB, TJSAMP_444);
  EXPECT_LE(picture_checks::max_difference(host::decode_picture(jpeg), original), 3);
}

TEST(Jpeg, GreyscaleFillsAllThreePlanes) {
  std::vector<std::uint8_t> grey(32 * 16);
  // Each row is the same ramp, 0 to 248 in steps of 8, so column x holds x * 8 whichever row is
  // sampled.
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
  // Half-covering red lets the white paper through: green is (0 * 128 + 255 * 127) / 255 = 127.
  // The second pixel is black but fully clear, so it comes out white.
  auto alpha = host::decode_picture(tiff_of({255, 0, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255}, 3, 1, 4));
  EXPECT_EQ(picture_checks::pixels_of(alpha), (std::vector<Rgb>{{255, 127, 127}, {255, 255, 255}, {10, 20, 30}}));
}

TEST(Tiff, TruncatedFileIsRefused) {
  // libtiff writes the strips first and the directory after them, so the half that is kept has a
  // header pointing past its end.
  auto tiff = tiff_of(interleaved(picture_checks::test_pattern(30, 30)), 30, 30, 3);
  std::vector<std::uint8_t> cut(tiff.begin(), tiff.begin() + static_cast<std::ptrdiff_t>(tiff.size() / 2));
  EXPECT_THROW(host::decode_picture(cut), host::PictureError);
}

}  // namespace
