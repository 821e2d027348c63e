// Pictures read line by line: a file that ends or breaks halfway is found at the line where it
// does, absurd headers are refused before anything is allocated for them, input that cannot seek
// still reads, and the fitted lines a job reads match the whole-picture resample.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "encoders.h"
#include "host/picture/fitted_lines.h"
#include "host/picture/input.h"
#include "host/picture/picture_error.h"
#include "host/picture/read_picture.h"
#include "host/picture/resample.h"
#include "picture_checks.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace encoders;
using Bytes = std::vector<std::uint8_t>;

// Reads every line; the line the error came at, or -1 when the whole picture came, and its message.
struct ReadOutcome {
  int failed_at = -1;
  std::string message;
};
ReadOutcome read_every_line(host::PictureReader& reader) {
  std::vector<std::uint8_t> line(3 * static_cast<std::size_t>(reader.width()));
  for (int y = 0; y < reader.height(); ++y) {
    try {
      reader.read_line(line.data());
    } catch (const host::PictureError& error) {
      return {y, error.what()};
    }
  }
  return {};
}

struct Encoded {
  const char* name;
  Bytes (*encode)(const host::Picture&);
  bool index_at_end = false;  // the file's directory follows the data: a cut file fails to open
};
void PrintTo(const Encoded& e, std::ostream* out) { *out << e.name; }

Bytes as_png(const host::Picture& p) { return png_of(p); }
Bytes as_ppm(const host::Picture& p) { return ppm_of(p); }
Bytes as_jpeg(const host::Picture& p) { return compress(interleaved(p), p.width(), p.height(), TJPF_RGB, TJSAMP_444); }
Bytes as_tiff(const host::Picture& p) { return tiff_of(interleaved(p), p.width(), p.height(), 3, 4); }
Bytes as_pam(const host::Picture& p) {
  Bytes bytes = picture_checks::bytes_of("P7\nWIDTH " + std::to_string(p.width()) + "\nHEIGHT " + std::to_string(p.height()) +
                                         "\nDEPTH 3\nMAXVAL 255\nENDHDR\n");
  const Bytes rgb = interleaved(p);
  bytes.insert(bytes.end(), rgb.begin(), rgb.end());
  return bytes;
}

class EveryFormat : public testing::TestWithParam<Encoded> {};

TEST_P(EveryFormat, ReadsLineByLineAsTheWholePictureDecodes) {
  const host::Picture original = picture_checks::test_pattern(61, 47);
  const Bytes bytes = GetParam().encode(original);
  host::Input input(bytes);
  auto reader = host::open_picture(input);
  ASSERT_EQ(reader->width(), 61);
  ASSERT_EQ(reader->height(), 47);
  host::Picture lines(61, 47);
  for (int y = 0; y < 47; ++y) reader->read_line(lines.line(y));
  EXPECT_EQ(picture_checks::max_difference(lines, host::decode_picture(bytes)), 0);
}

// The header reads and the first lines come; the cut is found at a later line, as an error.
TEST_P(EveryFormat, AFileCutHalfwayFailsAtALineAfterTheFirst) {
  const Bytes bytes = GetParam().encode(picture_checks::test_pattern(600, 400));
  const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * 6 / 10));
  host::Input input(cut);
  if (GetParam().index_at_end) {
    EXPECT_THROW(host::open_picture(input), host::PictureError);
    return;
  }
  auto reader = host::open_picture(input);
  const ReadOutcome outcome = read_every_line(*reader);
  EXPECT_GT(outcome.failed_at, 0) << outcome.message;
  EXPECT_NE(outcome.message.find("truncated"), std::string::npos) << outcome.message;
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         testing::Values(Encoded{"png", as_png}, Encoded{"jpeg", as_jpeg}, Encoded{"tiff", as_tiff, true},
                                         Encoded{"ppm", as_ppm}, Encoded{"pam", as_pam}),
                         [](const testing::TestParamInfo<Encoded>& param) { return std::string(param.param.name); });

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A real PNG whose header claims `width` x `height` (and interlacing), with nothing after it.
Bytes png_claiming(std::uint32_t width, std::uint32_t height, bool interlaced) {
  Bytes png = png_of(picture_checks::test_pattern(4, 4));
  png.resize(8 + 25);  // the signature and the IHDR chunk
  put32(png, 16, width);
  put32(png, 20, height);
  png[28] = interlaced ? 1 : 0;
  put32(png, 29, crc32(png.data() + 12, 17));
  png.resize(100, 0);
  return png;
}

// A 150-byte grey TIFF whose one strip of 16000 x 16000 samples lies past the end of the file.
Bytes tiff_claiming_16000() {
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](unsigned v) { t.push_back(v & 0xFF), t.push_back(v >> 8); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  auto entry = [&](unsigned tag, unsigned type, std::uint32_t value) {
    u16(tag), u16(type), u32(1);
    type == 3 ? (u16(value), u16(0)) : u32(value);
  };
  u16(9);
  entry(256, 4, 16000);      // width
  entry(257, 4, 16000);      // height
  entry(258, 3, 8);          // bits per sample
  entry(259, 3, 1);          // no compression
  entry(262, 3, 1);          // black is zero
  entry(273, 4, 4096);       // strip offset
  entry(277, 3, 1);          // samples per pixel
  entry(278, 4, 16000);      // rows per strip
  entry(279, 4, 256000000);  // strip bytes
  u32(0);
  t.resize(150, 0);
  return t;
}

struct Absurd {
  const char* name;
  Bytes bytes;
  const char* message_part;
};
void PrintTo(const Absurd& a, std::ostream* out) { *out << a.name; }

class AbsurdPicture : public testing::TestWithParam<Absurd> {};

// Refused with a message, at the header or at the first line, never by running out of memory.
TEST_P(AbsurdPicture, IsRefusedWithoutAllocatingForTheClaim) {
  std::string message;
  try {
    host::Input input(GetParam().bytes);
    auto reader = host::open_picture(input);
    message = read_every_line(*reader).message;
  } catch (const host::PictureError& error) {
    message = error.what();
  }
  EXPECT_NE(message.find(GetParam().message_part), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbsurdPicture,
    testing::Values(Absurd{"zeros", Bytes(4096, 0), "not a picture"},
                    Absurd{"png_claiming_60000_square", png_claiming(60000, 60000, false), "too large"},
                    Absurd{"png_claiming_a_long_strip", png_claiming(60000, 4000, false), "corrupt PNG"},
                    Absurd{"interlaced_png_too_large_to_hold", png_claiming(16000, 16000, true), "the limit is 256 MiB"},
                    Absurd{"tiff_claiming_16000_square", tiff_claiming_16000(), "TIFF"},
                    Absurd{"pnm_wider_than_the_limit", picture_checks::bytes_of("P5 70000 1 255\n"), "the limit is 65535"}),
    [](const testing::TestParamInfo<Absurd>& param) { return std::string(param.param.name); });

TEST(MultiPageTiff, TheFirstPageIsReadAndTheNoteSaysSo) {
  const host::Picture original = picture_checks::test_pattern(9, 7);
  const Bytes bytes = tiff_of(interleaved(original), 9, 7, 3, 0, 3);
  host::Input input(bytes);
  auto reader = host::open_picture(input);
  EXPECT_NE(reader->note().find("3 pages"), std::string::npos) << reader->note();
  EXPECT_EQ(picture_checks::max_difference(host::decode_picture(bytes), original), 0);
  const Bytes one_page = tiff_of(interleaved(original), 9, 7, 3);
  host::Input single(one_page);
  EXPECT_EQ(host::open_picture(single)->note(), "");
}

// An APP1 segment with an EXIF orientation, put after the start of image.
Bytes with_orientation(Bytes jpeg, int orientation) {
  const Bytes exif = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                      0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0};
  jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
  return jpeg;
}

TEST(JpegOrientation, TheStoredPictureIsTurnedAsTheOrientationSays) {
  // Four flat 8 x 8 blocks: red, green on top; blue, white below (JPEG keeps flat blocks well).
  host::Picture stored(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int block = (y / 8) * 2 + x / 8;
      const std::uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      stored.set_pixel(x, y, rgb[block][0], rgb[block][1], rgb[block][2]);
    }
  stored = host::resample(stored, 16, 16);
  // The block seen at the top left, top right, bottom left of the printed picture.
  struct Case {
    int orientation;
    int top_left, top_right, bottom_left;
  };
  const Case cases[] = {{1, 0, 1, 2}, {2, 1, 0, 3}, {3, 3, 2, 1}, {4, 2, 3, 0},
                        {5, 0, 2, 1}, {6, 2, 0, 3}, {7, 3, 1, 2}, {8, 1, 3, 0}};
  const Bytes plain = compress(interleaved(stored), 16, 16, TJPF_RGB, TJSAMP_444);
  for (const Case& c : cases) {
    const host::Picture turned = host::decode_picture(with_orientation(plain, c.orientation));
    auto block_at = [&](int x, int y) {
      const int corners[4][2] = {{0, 0}, {15, 0}, {0, 15}, {15, 15}};
      for (int b = 0; b < 4; ++b) {
        const int sx = corners[b][0], sy = corners[b][1];
        bool same = true;
        for (int p = 0; p < 3; ++p) same = same && std::abs(turned.sample(x, y, p) - stored.sample(sx, sy, p)) < 16;
        if (same) return b;
      }
      return -1;
    };
    EXPECT_EQ(block_at(0, 0), c.top_left) << "orientation " << c.orientation;
    EXPECT_EQ(block_at(15, 0), c.top_right) << "orientation " << c.orientation;
    EXPECT_EQ(block_at(0, 15), c.bottom_left) << "orientation " << c.orientation;
  }
}

TEST(JpegOrientation, ATurnSwapsTheSides) {
  const Bytes jpeg = compress(interleaved(picture_checks::test_pattern(24, 8)), 24, 8, TJPF_RGB, TJSAMP_444);
  const host::Picture turned = host::decode_picture(with_orientation(jpeg, 6));
  EXPECT_EQ(turned.width(), 8);
  EXPECT_EQ(turned.height(), 24);
}

class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("streaming");
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::optional<test_support::ScratchDir> scratch_;
  std::filesystem::path dir_;
};

// Read with ordinary reads, a file that shrinks under the reader is a truncated picture.
TEST_F(TempDir, AFileThatShrinksWhileReadIsTruncated) {
  const std::string path = write("shrinks.ppm", ppm_of(picture_checks::test_pattern(300, 300)));
  host::PictureFile file(path);
  ASSERT_EQ(::truncate(path.c_str(), 100000), 0);
  const ReadOutcome outcome = read_every_line(file.reader());
  EXPECT_GT(outcome.failed_at, 0);
  EXPECT_NE(outcome.message.find("truncated"), std::string::npos) << outcome.message;
}

// A TIFF from a pipe (standard input, say) is copied aside once, not held in memory.
TEST(PipedInput, TiffReadsWithoutSeekingThePipe) {
  const host::Picture original = picture_checks::test_pattern(40, 30);
  const Bytes bytes = tiff_of(interleaved(original), 40, 30, 3, 8);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    (void)!::write(ends[1], bytes.data(), bytes.size());
    ::close(ends[1]);
  });
  host::Picture read(40, 30);
  {
    host::Input input(ends[0]);
    auto reader = host::open_picture(input);
    for (int y = 0; y < 30; ++y) reader->read_line(read.line(y));
  }
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(picture_checks::max_difference(read, original), 0);
}

TEST_F(TempDir, FittedLinesMatchTheWholePictureResample) {
  const host::Picture original = picture_checks::test_pattern(97, 61);
  const std::string path = write("fit.ppm", ppm_of(original));
  std::atomic<bool> stop{false};
  host::FittedLines lines(std::make_unique<host::PictureFile>(path, &stop), 40, 25, stop);
  const host::Picture whole = host::resample(original, 40, 25);
  for (int pass = 0; pass < 2; ++pass)  // a second pass reads the kept lines
    for (int y = 0; y < 25; ++y) {
      const std::uint8_t* line = lines.line(y);
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(std::memcmp(line, whole.line(y), whole.line_size()), 0) << "line " << y;
    }
}

TEST_F(TempDir, FittedLinesOfACutFileEndWithAMessageNamingIt) {
  Bytes ppm = ppm_of(picture_checks::test_pattern(50, 40));
  ppm.resize(ppm.size() / 2);
  const std::string path = write("cut.ppm", ppm);
  std::atomic<bool> stop{false};
  host::FittedLines lines(std::make_unique<host::PictureFile>(path, &stop), 50, 40, stop);
  int y = 0;
  while (y < 40 && lines.line(y)) ++y;
  EXPECT_GT(y, 0);
  EXPECT_LT(y, 40);
  EXPECT_NE(lines.error().find(path + ": truncated"), std::string::npos) << lines.error();
}

}  // namespace
