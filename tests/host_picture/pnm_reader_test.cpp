/*
 * Feeds small hand-written PBM, PGM, PPM and PAM files to decode_picture and checks either the
 * 8-bit RGB pixels that come out or the text of the PictureError thrown. A case holds the whole
 * file as one string, with with_raster joining a text header to binary samples where needed, and
 * bytes_of turns that string into the decoder's input. The two tables drive one parameterised test
 * each, so a new case needs only a new row. The last test goes through write_ppm and reads the
 * result back from a stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "host/picture/picture_error.h"
#include "host/picture/pnm_writer.h"
#include "host/picture/read_picture.h"
#include "picture_checks.h"

namespace {

using picture_checks::bytes_of;
using picture_checks::grey;
using picture_checks::Rgb;

// Taking the raster as ints lets a case list zero bytes and values above 127, where a zero inside
// a plain string literal would end the std::string made from it. Nothing is put between the two
// parts, so the header must bring its own closing white space.
std::string with_raster(std::string header, std::initializer_list<int> raster) {
  for (int byte : raster) header.push_back(static_cast<char>(byte));
  return header;
}

// The pixels run left to right, top row first, and there must be width x height of them.
struct PnmCase {
  const char* name;
  std::string file;
  int width;
  int height;
  std::vector<Rgb> pixels;
};

class PnmDecode : public testing::TestWithParam<PnmCase> {};
// GoogleTest finds this overload by argument type and prints the name in place of a dump of the
// struct's bytes.
void PrintTo(const PnmCase& c, std::ostream* out) { *out << c.name; }

TEST_P(PnmDecode, GivesTheseLightValues) {
  const PnmCase& c = GetParam();
  auto bytes = bytes_of(c.file);
  host::Picture picture = host::decode_picture(bytes);
  // The sizes are asserted first because the flat pixel list alone could not tell a 3 x 2 picture
  // from a 2 x 3 one.
  ASSERT_EQ(picture.width(), c.width);
  ASSERT_EQ(picture.height(), c.height);
  EXPECT_EQ(picture_checks::pixels_of(picture), c.pixels);
}

// Expected values are sample x 255 / maxval, rounded to nearest: with maxval 7 a sample of 3 gives
// 109.3, so 109, and with maxval 1000 a sample of 998 gives 254.49, so 254. Alpha mixes with
// white: grey 100 at alpha 128 is 100 x 128/255 + 255 x 127/255 = 177.2, so 177. In the
// 10-pixel-wide bitmap each row takes two bytes, and the low six bits of the second are padding,
// set in the last row to show that they are ignored. The name becomes part of the test name, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PnmDecode,
    testing::Values(
        // 1 is black in bitmaps; plain bits may be packed together or spaced, comments anywhere.
        PnmCase{"plain_bitmap", "P1\n# a comment\n3 2\n010\n1 0\n# inside\n1\n", 3, 2,
                {grey(255), grey(0), grey(255), grey(0), grey(255), grey(0)}},
        // Rows of a raw bitmap are padded to whole bytes; bit 7 is the leftmost pixel.
        PnmCase{"raw_bitmap_padding", with_raster("P4 10 2\n", {0b10000000, 0b01000000, 0b00000001, 0b10111111}), 10, 2,
                {grey(0), grey(255), grey(255), grey(255), grey(255), grey(255), grey(255), grey(255), grey(255), grey(0),
                 grey(255), grey(255), grey(255), grey(255), grey(255), grey(255), grey(255), grey(0), grey(0), grey(255)}},
        PnmCase{"plain_grey_maxval_15", "P2 4 1 15\n0 7 8 15\n", 4, 1, {grey(0), grey(119), grey(136), grey(255)}},
        PnmCase{"plain_colour_maxval_65535", "P3 2 1 65535\n65535 0 32768  32767 257 0\n", 2, 1,
                {{255, 0, 128}, {127, 1, 0}}},
        // 16-bit samples are big-endian and rounded to nearest.
        PnmCase{"raw_grey_maxval_65535",
                with_raster("P5 4 1 65535\n", {0x7F, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0x01, 0x01}), 4, 1,
                {grey(127), grey(128), grey(255), grey(1)}},
        // An odd maxval above 255 still uses two bytes a sample.
        PnmCase{"raw_grey_maxval_1000", with_raster("P5 3 1 1000\n", {0x00, 0x02, 0x03, 0xE6, 0x03, 0xE8}), 3, 1,
                {grey(1), grey(254), grey(255)}},
        PnmCase{"raw_colour_maxval_7", with_raster("P6 2 1 7\n", {3, 4, 7, 0, 1, 2}), 2, 1, {{109, 146, 255}, {0, 36, 73}}},
        PnmCase{"raw_colour_maxval_255", with_raster("P6\n2 1\n255\n", {1, 2, 3, 250, 251, 252}), 2, 1,
                {{1, 2, 3}, {250, 251, 252}}},
        // A comment may end the header in place of the single white-space character.
        PnmCase{"comment_ends_header", with_raster("P5 2 1 255#note\n", {10, 20}), 2, 1, {grey(10), grey(20)}},
        // PAM: grey with alpha and colour with alpha come out on white paper; TUPLTYPE and comments
        // are passed over.
        PnmCase{"pam_grey_alpha",
                with_raster("P7\n# a comment\nWIDTH 3\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n",
                            {0, 255, 0, 0, 100, 128}),
                3, 1, {grey(0), grey(255), grey(177)}},
        PnmCase{"pam_rgb_alpha_16bit",
                with_raster("P7\nWIDTH 1\nHEIGHT 2\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                            {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}),
                1, 2, {{255, 0, 0}, {255, 255, 255}}},
        PnmCase{"pam_rgb", with_raster("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n", {1, 2, 3, 4, 5, 6}), 2, 1,
                {{1, 2, 3}, {4, 5, 6}}},
        // Samples above maxval are read as full light.
        PnmCase{"sample_above_maxval", with_raster("P5 2 1 100\n", {100, 200}), 2, 1, {grey(255), grey(255)}}),
    [](const testing::TestParamInfo<PnmCase>& param_info) { return std::string(param_info.param.name); });

// message_part is only a fragment of the expected message, so the words around it may change
// without breaking the case.
struct BadPnm {
  const char* name;
  std::string file;
  const char* message_part;
};

class PnmRefused : public testing::TestWithParam<BadPnm> {};
void PrintTo(const BadPnm& c, std::ostream* out) { *out << c.name; }

TEST_P(PnmRefused, WithAOneLineMessage) {
  auto bytes = bytes_of(GetParam().file);
  try {
    host::decode_picture(bytes);
    // Reached only when nothing was thrown; an exception of another type is not caught below and
    // fails the test through GoogleTest itself.
    FAIL() << "decoded a bad file";
  } catch (const host::PictureError& error) {
    std::string message = error.what();
    EXPECT_NE(message.find(GetParam().message_part), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

// The short rasters miss their size by a little: 2 x 2 colour needs 12 bytes and gets 9, and a
// bitmap 9 wide needs two bytes a row, so 4, and gets 3. The maxval and depth cases do carry
// raster bytes, so that missing data is not what gets them refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PnmRefused,
    testing::Values(BadPnm{"raw_colour_short", with_raster("P6 2 2 255\n", {1, 2, 3, 4, 5, 6, 7, 8, 9}), "truncated"},
                    BadPnm{"raw_16bit_short", with_raster("P5 2 1 65535\n", {1, 2, 3}), "truncated"},
                    BadPnm{"raw_bitmap_short", with_raster("P4 9 2\n", {0, 0, 0}), "truncated"},
                    BadPnm{"plain_grey_short", "P2 3 1 255\n1 2", "truncated"},
                    BadPnm{"no_height", "P5 12", "truncated"},
                    BadPnm{"no_raster", "P5 1 1 255", "truncated"},
                    BadPnm{"letters_for_width", "P6 x 2 255\n", "corrupt"},
                    BadPnm{"maxval_zero", "P5 1 1 0\n\x01", "maxval"},
                    BadPnm{"maxval_too_large", "P5 1 1 65536\n\x01\x01", "maxval"},
                    BadPnm{"width_zero", "P5 0 1 255\n", "no pixels"},
                    BadPnm{"plain_bitmap_bad_digit", "P1 2 1\n0 2\n", "corrupt"},
                    BadPnm{"pam_without_end_of_header", "P7\nWIDTH 1\n", "truncated PAM header"},
                    BadPnm{"pam_key_with_space_and_no_value", "P7\nWIDTH \nHEIGHT 1\nENDHDR\n", "corrupt PAM header (bad WIDTH)"},
                    BadPnm{"pam_depth_five", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n\x01\x02\x03\x04\x05", "depth 5"},
                    BadPnm{"pam_short_raster", with_raster("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n", {1, 2, 3}), "truncated"},
                    BadPnm{"empty", "", "empty"}),
    [](const testing::TestParamInfo<BadPnm>& param_info) { return std::string(param_info.param.name); });

// PPM stores 8-bit samples without loss, so the difference must be exactly 0; unequal sides would
// expose a swap of width and height.
TEST(PnmRoundTrip, PpmWriterAndReaderAgree) {
  host::Picture original = picture_checks::test_pattern(13, 7);
  std::ostringstream out;
  host::write_ppm(out, original);
  std::istringstream in(out.str());
  EXPECT_EQ(picture_checks::max_difference(host::read_picture(in), original), 0);
}

}  // namespace
