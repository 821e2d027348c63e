// Row unfiltering against libspng: rows filtered with each filter type, at every colour type and
// bit depth, come back as libspng gives them; and RGB pictures read through the reader's own
// rows decode to the pixels libspng decodes.
#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/picture/picture_error.h"
#include "host/picture/png_unfilter.h"
#include "host/picture/picture_reader.h"
#include "host/picture/read_picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Layout {
  int colour_type;
  int depth;
  int channels;
};

const Layout kLayouts[] = {{0, 1, 1}, {0, 2, 1}, {0, 4, 1}, {0, 8, 1}, {0, 16, 1}, {2, 8, 3}, {2, 16, 3},
                           {3, 1, 1}, {3, 2, 1}, {3, 4, 1}, {3, 8, 1}, {4, 8, 2}, {4, 16, 2}, {6, 8, 4},
                           {6, 16, 4}};

int bytes_per_pixel(const Layout& l) { return std::max(1, l.channels * l.depth / 8); }
std::size_t row_bytes(const Layout& l, int width) { return (std::size_t(width) * l.channels * l.depth + 7) / 8; }

int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The filter as an encoder applies it, straight from its definition.
Bytes filtered(int filter, const Bytes& row, const Bytes& above, int bpp) {
  Bytes out(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0, b = above[i], c = i >= std::size_t(bpp) ? above[i - bpp] : 0;
    const int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : paeth(a, b, c);
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
  return out;
}

void put32(Bytes& png, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(v >> s));
}

void put_chunk(Bytes& png, const char* type, const Bytes& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t at = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(png, static_cast<std::uint32_t>(crc32(0, png.data() + at, static_cast<uInt>(4 + data.size()))));
}

// A PNG of `stream` (rows each led by its filter byte), its image data split into IDAT chunks of
// at most `chunk` bytes.
Bytes png_of(const Layout& l, int width, int height, const Bytes& stream, std::size_t chunk = 1000) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {static_cast<std::uint8_t>(l.depth), static_cast<std::uint8_t>(l.colour_type), 0, 0, 0});
  put_chunk(png, "IHDR", header);
  if (l.colour_type == 3) {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 7)});
    palette.resize(3 * (std::size_t(1) << std::min(l.depth, 8)));
    put_chunk(png, "PLTE", palette);
  }
  uLongf size = compressBound(static_cast<uLong>(stream.size()));
  Bytes compressed(size);
  EXPECT_EQ(compress2(compressed.data(), &size, stream.data(), static_cast<uLong>(stream.size()), 6), Z_OK);
  compressed.resize(size);
  for (std::size_t at = 0; at < compressed.size(); at += chunk)
    put_chunk(png, "IDAT", Bytes(compressed.begin() + at, compressed.begin() + std::min(compressed.size(), at + chunk)));
  put_chunk(png, "IEND", {});
  return png;
}

// The rows libspng gives, unfiltered in PNG byte order.
Bytes spng_rows(const Bytes& png) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  std::size_t size = 0;
  EXPECT_EQ(spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size), 0);
  Bytes out(size);
  EXPECT_EQ(spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_PNG, 0), 0);
  spng_ctx_free(ctx);
  return out;
}

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  // Some flat stretches, where the predictors tie.
  for (std::size_t i = n / 3; i < n / 2; ++i) out[i] = out[n / 3];
  return out;
}

}  // namespace

TEST(PngUnfilter, EveryFilterAtEveryDepthGivesWhatLibspngGives) {
  const int width = 37, height = 9;
  for (const Layout& l : kLayouts) {
    const int bpp = bytes_per_pixel(l);
    const std::size_t length = row_bytes(l, width);
    // Filter -1: each row its own filter, in turn.
    for (int filter = -1; filter <= 4; ++filter) {
      const std::string name = "colour type " + std::to_string(l.colour_type) + ", depth " + std::to_string(l.depth) +
                               ", filter " + std::to_string(filter);
      Bytes raw = random_bytes(length * height, static_cast<std::uint32_t>(l.colour_type * 100 + l.depth + filter));
      Bytes stream, unfiltered, above(length, 0);
      for (int y = 0; y < height; ++y) {
        const int f = filter < 0 ? y % 5 : filter;
        const Bytes row(raw.begin() + std::ptrdiff_t(y * length), raw.begin() + std::ptrdiff_t((y + 1) * length));
        const Bytes coded = filtered(f, row, above, bpp);
        stream.push_back(static_cast<std::uint8_t>(f));
        stream.insert(stream.end(), coded.begin(), coded.end());
        Bytes back = coded;
        ASSERT_TRUE(host::png_unfilter_row(static_cast<std::uint8_t>(f), back.data(), above.data(), length, bpp));
        unfiltered.insert(unfiltered.end(), back.begin(), back.end());
        above = back;
      }
      Bytes from_spng = spng_rows(png_of(l, width, height, stream));
      if (l.depth == 16)  // libspng gives 16-bit samples in the host's byte order
        for (std::size_t i = 0; i + 1 < from_spng.size(); i += 2) std::swap(from_spng[i], from_spng[i + 1]);
      EXPECT_EQ(from_spng, raw) << name << ": libspng";
      EXPECT_EQ(unfiltered, raw) << name << ": png_unfilter_row";
    }
  }
  Bytes row(4, 1), above(4, 0);
  EXPECT_FALSE(host::png_unfilter_row(5, row.data(), above.data(), 4, 1)) << "no filter type 5";
}

// Two Paeth rows unfiltered together are the two unfiltered one after the other, at every pixel
// width and at widths of one pixel and more.
TEST(PngUnfilter, TwoPaethRowsTogetherAreTheRowsInTurn) {
  for (int bpp : {1, 2, 3, 4, 6, 8}) {
    for (int pixels : {1, 2, 3, 17, 500}) {
      const std::size_t length = std::size_t(bpp) * pixels;
      const Bytes above = random_bytes(length, 1), first = random_bytes(length, 2 + bpp), second = random_bytes(length, 3);
      Bytes one = first, two = second;
      ASSERT_TRUE(host::png_unfilter_row(4, one.data(), above.data(), length, bpp));
      ASSERT_TRUE(host::png_unfilter_row(4, two.data(), one.data(), length, bpp));
      Bytes together_one = first, together_two = second;
      ASSERT_TRUE(host::png_unfilter_two_rows(together_one.data(), above.data(), together_two.data(), length, bpp));
      EXPECT_EQ(together_one, one) << bpp << " bytes a pixel, " << pixels << " pixels";
      EXPECT_EQ(together_two, two) << bpp << " bytes a pixel, " << pixels << " pixels";
      if (bpp == 3) {  // four rows at once, where the processor can
        Bytes third = random_bytes(length, 7), fourth = random_bytes(length, 8);
        Bytes three = third, four = fourth;
        ASSERT_TRUE(host::png_unfilter_row(4, three.data(), two.data(), length, bpp));
        ASSERT_TRUE(host::png_unfilter_row(4, four.data(), three.data(), length, bpp));
        Bytes r[4] = {first, second, third, fourth};
        std::vector<Bytes> planes(4, Bytes(length));
        std::uint8_t* rows[4] = {r[0].data(), r[1].data(), r[2].data(), r[3].data()};
        std::uint8_t* plane_rows[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
        if (host::png_unfilter_four_rgb_rows(rows, above.data(), pixels, plane_rows)) {
          const Bytes* expected[4] = {&one, &two, &three, &four};
          for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(r[k], *expected[k]) << pixels << " pixels, row " << k;
            for (int x = 0; x < pixels; ++x)
              for (int c = 0; c < 3; ++c)
                ASSERT_EQ(planes[k][c * pixels + x], (*expected[k])[3 * x + c]) << pixels << " pixels, row " << k;
          }
        }
      }
      if (bpp == 3) {  // and with the planes of both rows written beside them
        Bytes split_one = first, split_two = second, planes_one(length), planes_two(length);
        host::png_unfilter_two_rgb_rows(split_one.data(), above.data(), split_two.data(), pixels, planes_one.data(),
                                        planes_two.data());
        EXPECT_EQ(split_one, one) << pixels << " pixels";
        EXPECT_EQ(split_two, two) << pixels << " pixels";
        for (int x = 0; x < pixels; ++x)
          for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(planes_one[k * pixels + x], one[3 * x + k]) << pixels << " pixels, pixel " << x;
            ASSERT_EQ(planes_two[k * pixels + x], two[3 * x + k]) << pixels << " pixels, pixel " << x;
          }
      }
    }
  }
}

// RGB pictures at widths of one pixel and more, each filter and a mix, their image data in
// chunks of one byte and more: the reader's own rows decode to the pixels libspng decodes.
TEST(PngUnfilter, RgbPicturesReadToThePixelsLibspngDecodes) {
  const Layout rgb{2, 8, 3};
  for (int width : {1, 2, 5, 64, 333}) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
      // Filter -2: runs of Paeth rows of every length up to five, broken by other filters.
      for (int filter = -2; filter <= 4; ++filter) {
        const int height = 23;
        const std::size_t length = row_bytes(rgb, width);
        const Bytes raw = random_bytes(length * height, static_cast<std::uint32_t>(width * 31 + filter));
        Bytes stream, above(length, 0);
        for (int y = 0; y < height; ++y) {
          const int f = filter == -2 ? (y == 5 || y == 9 || y == 12 || y == 14 || y == 17 ? y % 4 : 4)
                        : filter < 0 ? (y * 3) % 5 : filter;
          const Bytes row(raw.begin() + std::ptrdiff_t(y * length), raw.begin() + std::ptrdiff_t((y + 1) * length));
          const Bytes coded = filtered(f, row, above, 3);
          stream.push_back(static_cast<std::uint8_t>(f));
          stream.insert(stream.end(), coded.begin(), coded.end());
          above = row;
        }
        const Bytes png = png_of(rgb, width, height, stream, chunk);
        const host::Picture picture = host::decode_picture(png);
        Bytes planes_of_raw;
        for (int y = 0; y < height; ++y)
          for (int c = 0; c < 3; ++c)
            for (int x = 0; x < width; ++x) planes_of_raw.push_back(raw[y * length + x * 3 + c]);
        Bytes decoded;
        for (int y = 0; y < height; ++y) decoded.insert(decoded.end(), picture.line(y), picture.line(y) + picture.line_size());
        EXPECT_EQ(spng_rows(png), raw) << width << " wide, filter " << filter;
        EXPECT_EQ(decoded, planes_of_raw) << width << " wide, chunks of " << chunk << ", filter " << filter;
      }
    }
  }
}

// Damage in the image data of an RGB picture is refused as libspng's reader refuses it.
TEST(PngUnfilter, DamagedRgbPicturesAreRefused) {
  const Layout rgb{2, 8, 3};
  const int width = 40, height = 30;
  const Bytes raw = random_bytes(row_bytes(rgb, width) * height, 5);
  Bytes stream;
  for (int y = 0; y < height; ++y) {
    stream.push_back(0);
    stream.insert(stream.end(), raw.begin() + y * width * 3, raw.begin() + (y + 1) * width * 3);
  }
  const Bytes png = png_of(rgb, width, height, stream, 512);
  Bytes cut(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
  Bytes bad_crc = png;
  bad_crc[33 + 8 + 100] ^= 0x55;  // inside the first IDAT: its checksum no longer matches
  Bytes bad_filter = stream;
  bad_filter[0] = 7;
  for (const Bytes& damaged : {cut, bad_crc, png_of(rgb, width, height, bad_filter)})
    EXPECT_THROW(host::decode_picture(damaged), host::PictureError);
}

// A picture whose image data stops after some whole IDAT chunks gives every row those chunks
// hold, with its pixels, and fails at the first row they cut, whichever filters the rows use.
TEST(PngUnfilter, ARgbPictureCutBetweenChunksGivesEveryWholeRow) {
  const Layout rgb{2, 8, 3};
  const int width = 50, height = 40;
  const std::size_t length = row_bytes(rgb, width);
  for (const bool paeth_runs : {false, true}) {
    const Bytes raw = random_bytes(length * height, paeth_runs ? 11 : 12);
    Bytes stream, above(length, 0);
    for (int y = 0; y < height; ++y) {
      const int f = paeth_runs ? (y % 9 == 8 ? 2 : 4) : y % 5;
      const Bytes row(raw.begin() + std::ptrdiff_t(y * length), raw.begin() + std::ptrdiff_t((y + 1) * length));
      const Bytes coded = filtered(f, row, above, 3);
      stream.push_back(static_cast<std::uint8_t>(f));
      stream.insert(stream.end(), coded.begin(), coded.end());
      above = row;
    }
    const Bytes png = png_of(rgb, width, height, stream, 700);
    // Cut after the third IDAT chunk; the rows those chunks hold, by zlib itself.
    std::size_t at = 8, chunks = 0, cut = 0;
    Bytes kept_data;
    while (at + 8 <= png.size()) {
      const std::uint32_t n = std::uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
      if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) {
        kept_data.insert(kept_data.end(), png.begin() + std::ptrdiff_t(at + 8), png.begin() + std::ptrdiff_t(at + 8 + n));
        if (++chunks == 3) {
          cut = at + 12 + n;
          break;
        }
      }
      at += 12 + n;
    }
    ASSERT_GT(cut, 0u);
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    Bytes out(stream.size());
    z.next_in = kept_data.data();
    z.avail_in = static_cast<uInt>(kept_data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_SYNC_FLUSH);
    const int whole_rows = static_cast<int>(z.total_out / (length + 1));
    inflateEnd(&z);
    ASSERT_GT(whole_rows, 1);
    ASSERT_LT(whole_rows, height);

    const Bytes cut_png(png.begin(), png.begin() + std::ptrdiff_t(cut));
    host::Input input(cut_png);
    auto reader = host::open_picture(input);
    std::vector<std::uint8_t> line(length);
    int read = 0;
    std::string message;
    try {
      for (; read < height; ++read) {
        reader->read_line(line.data());
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(line[std::size_t(c) * width + x], raw[read * length + x * 3 + c]) << "row " << read;
      }
    } catch (const host::PictureError& error) {
      message = error.what();
    }
    EXPECT_EQ(read, whole_rows) << (paeth_runs ? "runs of Paeth rows" : "every filter in turn") << ": " << message;
    EXPECT_NE(message.find("truncated"), std::string::npos) << message;
  }
}
