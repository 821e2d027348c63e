/*
 * Checks the host's PNG reader and writer against libspng and against each other. For the reader,
 * encode() builds files from a PngSpec with libspng, and the PngDecode cases compare the decoded
 * pixels with values worked out by hand. For the writer, its output is read back by the host's
 * reader, inspected at known chunk offsets, or decoded by libspng with checksums enforced. The
 * remaining tests damage or omit data and expect a PictureError, or check that a file is
 * recognised by content and named in messages.
 */
#include <gtest/gtest.h>
#include <spng.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/picture/picture_error.h"
#include "host/picture/png_writer.h"
#include "host/picture/read_picture.h"
#include "picture_checks.h"
#include "tests/support/scratch_dir.h"

namespace {

using picture_checks::grey;
using picture_checks::Rgb;

// What a test PNG holds: its header fields, palette, transparency and packed raw rows.
struct PngSpec {
  int width;
  int height;
  int colour_type;
  int bit_depth;
  std::vector<std::uint8_t> raw;  // the image in PNG byte order, rows packed to whole bytes
  // Needed for indexed colour only; when empty, no PLTE chunk is written.
  std::vector<std::array<std::uint8_t, 3>> palette = {};
  // Alpha of the palette entries from index 0 on. It may be shorter than the palette, and the
  // entries it leaves out are opaque.
  std::vector<std::uint8_t> palette_alpha = {};
  std::array<std::uint16_t, 3> transparent = {};  // key colour (grey uses [0])
  // A separate flag because 0 is itself a valid key colour, so the values in transparent cannot
  // show whether there is one.
  bool has_key = false;
  // Only the stored order changes: raw stays in plain row order, and libspng rearranges it into
  // the Adam7 passes.
  bool interlaced = false;
};

// Encodes the spec with libspng. The header has to be set before the palette and the transparency,
// because libspng checks both against the colour type.
std::vector<std::uint8_t> encode(const PngSpec& spec) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = spec.width;
  header.height = spec.height;
  header.bit_depth = static_cast<std::uint8_t>(spec.bit_depth);
  header.color_type = static_cast<std::uint8_t>(spec.colour_type);
  header.interlace_method = spec.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
  EXPECT_EQ(spng_set_ihdr(ctx, &header), 0);
  if (!spec.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(spec.palette.size());
    for (std::size_t i = 0; i < spec.palette.size(); ++i)
      plte.entries[i] = {spec.palette[i][0], spec.palette[i][1], spec.palette[i][2], 255};
    EXPECT_EQ(spng_set_plte(ctx, &plte), 0);
  }
  // One tRNS structure serves all colour types and libspng writes the part that fits the header:
  // alpha entries for a palette, gray for greyscale, or red, green and blue for truecolour. That
  // is why element 0 of the key goes to both gray and red.
  if (!spec.palette_alpha.empty() || spec.has_key) {
    spng_trns trns{};
    trns.n_type3_entries = static_cast<std::uint32_t>(spec.palette_alpha.size());
    for (std::size_t i = 0; i < spec.palette_alpha.size(); ++i) trns.type3_alpha[i] = spec.palette_alpha[i];
    trns.gray = spec.transparent[0];
    trns.red = spec.transparent[0];
    trns.green = spec.transparent[1];
    trns.blue = spec.transparent[2];
    EXPECT_EQ(spng_set_trns(ctx, &trns), 0);
  }
  // SPNG_FMT_RAW takes the samples as PNG stores them, so 16-bit values are given high byte first.
  // Finalizing also writes the end chunk, without which the buffer would not be a complete file.
  EXPECT_EQ(spng_encode_image(ctx, spec.raw.data(), spec.raw.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE), 0);
  std::size_t size = 0;
  int error = 0;
  // The buffer now belongs to the caller, so it is copied and freed here, apart from the context.
  auto* buffer = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
  std::vector<std::uint8_t> png(buffer, buffer + size);
  free(buffer);
  spng_ctx_free(ctx);
  return png;
}

// One row of the decoding table: the file to build and the pixels expected from it, row by row,
// after compositing on white.
struct PngCase {
  const char* name;
  PngSpec spec;
  std::vector<Rgb> pixels;
};

class PngDecode : public testing::TestWithParam<PngCase> {};
// Lets GoogleTest show a case by its name in place of a dump of the structure's bytes.
void PrintTo(const PngCase& c, std::ostream* out) { *out << c.name; }

TEST_P(PngDecode, GivesTheseLightValuesOnWhitePaper) {
  const PngCase& c = GetParam();
  auto png = encode(c.spec);
  host::Picture picture = host::decode_picture(png);
  // Asserted before the pixels, since two pictures of different shape can have equal pixel lists.
  ASSERT_EQ(picture.width(), c.spec.width);
  ASSERT_EQ(picture.height(), c.spec.height);
  EXPECT_EQ(picture_checks::pixels_of(picture), c.pixels);
}

constexpr int grey_type = SPNG_COLOR_TYPE_GRAYSCALE;
constexpr int rgb_type = SPNG_COLOR_TYPE_TRUECOLOR;
constexpr int palette_type = SPNG_COLOR_TYPE_INDEXED;
constexpr int grey_alpha_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
constexpr int rgba_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;

// Narrow samples are packed from the high bit down: 0b00011011 holds the 2-bit values 0, 1, 2, 3,
// which scale by 85 to 0, 85, 170, 255. Transparency is blended with white: black at alpha 51
// gives 255 * 204 / 255 = 204, and 100 at alpha 128 gives (100 * 128 + 255 * 127) / 255, about
// 177. In 16 bits, 32767 / 257 is just under 127.5 and gives 127, while 32768 / 257 is just over
// and gives 128. The name function makes each case selectable by name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngDecode,
    testing::Values(
        PngCase{"grey_1bit", {3, 1, grey_type, 1, {0b10100000}}, {grey(255), grey(0), grey(255)}},
        PngCase{"grey_2bit", {4, 1, grey_type, 2, {0b00011011}}, {grey(0), grey(85), grey(170), grey(255)}},
        // 16-bit samples round to nearest: 32767 is just below half, 32768 just above.
        PngCase{"grey_16bit", {3, 1, grey_type, 16, {0x7F, 0xFF, 0x80, 0x00, 0x01, 0x01}}, {grey(127), grey(128), grey(1)}},
        PngCase{"grey_key_colour", {2, 1, grey_type, 8, {7, 8}, {}, {}, {7, 0, 0}, true}, {grey(255), grey(8)}},
        // Palette transparency: entry 0 clear, entry 1 half-covering red, entry 2 opaque blue.
        PngCase{"palette_with_alpha",
                {3, 1, palette_type, 2, {0b00011000}, {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}}, {0, 128}},
                {grey(255), {255, 127, 127}, {0, 0, 255}}},
        PngCase{"palette_8bit", {2, 1, palette_type, 8, {1, 0}, {{10, 20, 30}, {40, 50, 60}}}, {{40, 50, 60}, {10, 20, 30}}},
        PngCase{"grey_alpha", {2, 1, grey_alpha_type, 8, {0, 255, 0, 51}}, {grey(0), grey(204)}},
        PngCase{"rgb_8bit", {2, 1, rgb_type, 8, {1, 2, 3, 4, 5, 6}}, {{1, 2, 3}, {4, 5, 6}}},
        PngCase{"rgba_8bit", {3, 1, rgba_type, 8, {10, 20, 30, 255, 10, 20, 30, 0, 0, 100, 200, 128}},
                {{10, 20, 30}, grey(255), {127, 177, 227}}},
        // 16-bit alpha composites before the one rounding to 8 bits.
        PngCase{"rgba_16bit",
                {2, 1, rgba_type, 16, {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00}},
                {{255, 0, 128}, {255, 127, 127}}},
        PngCase{"interlaced_rgb", {3, 3, rgb_type, 8, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8},
                                   {}, {}, {}, false, true},
                {grey(0), grey(1), grey(2), grey(3), grey(4), grey(5), grey(6), grey(7), grey(8)}}),
    [](const testing::TestParamInfo<PngCase>& param_info) { return std::string(param_info.param.name); });

std::vector<std::uint8_t> written_png(const host::Picture& picture) {
  std::ostringstream out;
  host::write_png(out, picture);
  const std::string bytes = out.str();
  return {bytes.begin(), bytes.end()};
}

TEST(PngRoundTrip, WriterAndReaderAgree) {
  // Compared with a difference of 0, since PNG is lossless. The odd sizes and the pattern's
  // varying samples make a swapped plane or a shifted row show.
  host::Picture original = picture_checks::test_pattern(17, 9);
  auto png = written_png(original);
  EXPECT_EQ(picture_checks::max_difference(host::decode_picture(png), original), 0);
}

TEST(PngRoundTrip, InterleavedRowsComeBackInLineLayout) {
  // Twelve different values, so that each sample can land in only one right place.
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::ostringstream out;
  host::write_png_rgb(out, 2, 2, rgb.data());
  const std::string bytes = out.str();
  host::Picture picture = host::decode_picture(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_EQ(picture_checks::pixels_of(picture), (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}));
}

// A picture of few colours goes out with a palette of the narrowest index that holds them, and
// reads back the same; one colour more than a palette holds keeps full colour.
TEST(PngRoundTrip, FewColoursTakeAPaletteOfTheNarrowestIndex) {
  // The counts sit on both sides of each limit: 2 colours fit one bit, 3 need two bits, 5 and 16
  // take four, 17 and 256 take eight, and 257 is past what a palette can hold.
  struct Case {
    int colours;
    int depth;       // IHDR bit depth
    int colour_type;  // 3 indexed, 2 full colour
  } cases[] = {{1, 1, 3}, {2, 1, 3}, {3, 2, 3}, {5, 4, 3}, {16, 4, 3}, {17, 8, 3}, {256, 8, 3}, {257, 8, 2}};
  for (const Case& c : cases) {
    // Rounds colours / width up and adds two rows, so every colour occurs at least once. For 257
    // colours this is 20 + 2 = 22 rows, or 286 pixels.
    const int width = 13, height = (c.colours + width - 1) / width + 2;  // rows that do not fill whole bytes
    std::vector<std::uint8_t> rgb;
    std::vector<Rgb> expected;
    for (int i = 0; i < width * height; ++i) {
      const int k = i % c.colours;
      // The high bits of k go to green, which keeps colour 256, (0, 1, 255), distinct from colour
      // 0, (0, 0, 255).
      const Rgb colour{k & 0xFF, k >> 8, 255 - (k & 0xFF)};
      for (int v : colour) rgb.push_back(static_cast<std::uint8_t>(v));
      expected.push_back(colour);
    }
    std::ostringstream out;
    host::write_png_rgb(out, width, height, rgb.data());
    const std::string bytes = out.str();
    // The 8-byte signature, the chunk's length and type (4 each), and the width and height (4
    // each) come first, so the bit depth is byte 24 and the colour type byte 25.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[24]), c.depth) << c.colours << " colours";
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[25]), c.colour_type) << c.colours << " colours";
    host::Picture picture = host::decode_picture(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(picture_checks::pixels_of(picture), expected) << c.colours << " colours";
  }
}

// A page records its printer's dots per inch, in pixels per metre, whether it goes out with a
// palette or in full colour; without a density there is no pHYs chunk.
TEST(PngRoundTrip, RecordsTheDensityOfNonSquareDots) {
  // Finds the chunk by its type. The data follows those four letters: x density at +4, y density
  // at +8 and the unit byte at +12, hence the need for 13 bytes from the match. Returns nothing if
  // the chunk is absent or cut off.
  auto phys_of = [](const std::string& png) -> std::optional<std::array<std::uint32_t, 2>> {
    const auto at = png.find("pHYs");
    if (at == std::string::npos || at + 13 > png.size()) return std::nullopt;
    auto word = [&](std::size_t i) {
      std::uint32_t v = 0;
      // PNG numbers are big-endian; the cast keeps a byte of 128 or more from being sign-extended.
      for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<std::uint8_t>(png[i + k]);
      return v;
    };
    EXPECT_EQ(png[at + 12], 1) << "the unit is the metre";
    return std::array<std::uint32_t, 2>{word(at + 4), word(at + 8)};
  };
  // Two colours go out with a palette. 300 are more than a palette's 256 entries, and the 400
  // pixels are enough to show them all, so that page is written in full colour.
  for (int colours : {2, 300}) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 20 * 20; ++i)
      for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<std::uint8_t>((i % colours) >> (c * 3)));
    std::ostringstream with, without;
    host::write_png_rgb(with, 20, 20, rgb.data(), {120, 72});
    host::write_png_rgb(without, 20, 20, rgb.data());
    const auto phys = phys_of(with.str());
    ASSERT_TRUE(phys) << colours << " colours";
    // Dots per inch divided by 0.0254 and rounded: 120 gives 4724.4, so 4724, and 72 gives 2834.6,
    // so 2835.
    EXPECT_EQ((*phys)[0], 4724u) << colours << " colours";  // 120 dpi
    EXPECT_EQ((*phys)[1], 2835u) << colours << " colours";  // 72 dpi
    EXPECT_FALSE(phys_of(without.str())) << colours << " colours";
  }
}

// Pages of a few colours in the sizes a preview writes: the file checks out in a strict decoder
// (every chunk's CRC and the compressed stream's checksum), its image data spans several IDAT
// chunks where it is large, and it decodes to the pixels written, for each index width.
TEST(PngRoundTrip, LargePalettePagesDecodeStrictlyToTheSamePixels) {
  // The colour counts call for indices of 4, 2, 1 and 8 bits in turn. Rows of 1351 and 2001 pixels
  // do not fill whole bytes at their widths, so padding at the row's end is covered too.
  struct Case {
    int width, height, colours;
  } cases[] = {{3184, 900, 16}, {1351, 1800, 4}, {2001, 333, 2}, {777, 1500, 200}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width) * c.height * 3);
    // A fixed seed makes the same pages on every run, so a failure can be repeated.
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
      // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. Its high bits are
      // the ones used below, as the low bits of such a generator repeat quickly.
      noise = noise * 1103515245u + 12345u;
      // Runs of one colour broken by noise, as halftone dots give.
      const std::uint32_t k = (noise >> 28) < 3 ? (noise >> 16) % c.colours : (i / 7) % c.colours;
      rgb[3 * i] = static_cast<std::uint8_t>(k * 5);
      // Green alone tells the colours apart, since k stays below 256, even where the products for
      // red and blue wrap.
      rgb[3 * i + 1] = static_cast<std::uint8_t>(255 - k);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(k * 11);
    }
    std::ostringstream out;
    host::write_png_rgb(out, c.width, c.height, rgb.data(), {300, 150});
    const std::string png = out.str();

    // libspng decodes here in place of the host's reader, so an error shared by the host's writer
    // and reader cannot hide.
    spng_ctx* ctx = spng_ctx_new(0);
    // Makes a bad checksum an error for critical and ancillary chunks alike; it must be set before
    // any chunk is read.
    ASSERT_EQ(spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR), 0);
    ASSERT_EQ(spng_set_png_buffer(ctx, png.data(), png.size()), 0);
    std::size_t size = 0;
    ASSERT_EQ(spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size), 0);
    std::vector<std::uint8_t> decoded(size);
    EXPECT_EQ(spng_decode_image(ctx, decoded.data(), decoded.size(), SPNG_FMT_RGB8, 0), 0) << c.colours << " colours";
    spng_ihdr header{};
    ASSERT_EQ(spng_get_ihdr(ctx, &header), 0);
    EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_INDEXED);
    spng_ctx_free(ctx);
    // A plain comparison inside EXPECT_TRUE, because EXPECT_EQ would try to print the contents of
    // vectors of millions of bytes on failure.
    EXPECT_TRUE(decoded == rgb) << c.width << " x " << c.height << ", " << c.colours << " colours";

    std::size_t idat = 0;
    for (std::size_t at = png.find("IDAT"); at != std::string::npos; at = png.find("IDAT", at + 4)) ++idat;
    if (png.size() > (std::size_t{3} << 20)) {
      EXPECT_GT(idat, 1u);
    }
  }
}

TEST(PngWriter, RefusesMissingRows) {
  std::ostringstream out;
  // Declares two rows but is given one, so finish() must throw and not leave a short image passing
  // as complete.
  host::PngWriter writer(out, 2, 2);
  const std::uint8_t row[6] = {};
  writer.write_row(row);
  EXPECT_THROW(writer.finish(), host::PictureError);
}

TEST(PngDecodeErrors, TruncatedAndCorruptFilesAreRefused) {
  auto png = written_png(picture_checks::test_pattern(40, 30));
  struct Damage {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() * 2 / 3));
  // 20 bytes end inside the header chunk: 8 of signature, 8 of length and type, and only the
  // width.
  std::vector<std::uint8_t> header_only(png.begin(), png.begin() + 20);
  std::vector<std::uint8_t> bad_crc = png;
  // The header's 13 data bytes start at 16, so its checksum takes bytes 29 to 32. Only the
  // checksum is changed, so the header fields still read as valid.
  bad_crc[29] ^= 0xFF;  // inside the header chunk's checksum
  for (const Damage& damage : {Damage{"cut in the data", cut}, Damage{"cut in the header", header_only},
                               Damage{"header checksum", bad_crc}}) {
    EXPECT_THROW(host::decode_picture(damage.bytes), host::PictureError) << damage.name;
  }
}

TEST(ReadPicture, KnowsTheFormatByContentNotName) {
  const host::Picture original = picture_checks::test_pattern(5, 4);
  const test_support::ScratchDir dir("misnamed_picture");
  // PNG bytes under a .ppm name, so a reader that chose the format by extension would fail.
  const std::string path = (dir / "picture.ppm").string();
  {
    // The stream's scope ends before read_picture() opens the path, so the data has been flushed
    // and the file closed by then.
    std::ofstream file(path, std::ios::binary);
    auto png = written_png(original);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  EXPECT_EQ(picture_checks::max_difference(host::read_picture(path), original), 0);
}

TEST(ReadPicture, MessagesNameTheFile) {
  try {
    host::read_picture("no/such/picture.png");
    FAIL();
  } catch (const host::PictureError& error) {
    // The whole text is compared: the path as it was passed, then the system's wording for a
    // missing file.
    EXPECT_EQ(std::string(error.what()), "no/such/picture.png: No such file or directory");
  }
}

}  // namespace
