/*
 * Turns pixel data into encoded file bytes that a test can hand straight to a decoder. PNG and PPM
 * go through the host's own writers, while JPEG and TIFF come from TurboJPEG and libtiff and so do
 * not depend on host code. Those two helpers take bare samples, so a Picture is flattened with
 * interleaved() first.
 */
#pragma once
// Pictures written in the formats the readers take, for the picture tests.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/picture/picture.h"
#include "host/picture/png_writer.h"
#include "host/picture/pnm_writer.h"
#include "picture_checks.h"
#include "tests/support/scratch_dir.h"

namespace encoders {

using picture_checks::Rgb;

// Red, green and blue of each pixel, row after row from the top without padding: the layout
// compress() takes as TJPF_RGB and tiff_of() as three channels.
inline std::vector<std::uint8_t> interleaved(const host::Picture& picture) {
  std::vector<std::uint8_t> rgb;
  for (const Rgb& p : picture_checks::pixels_of(picture))
    for (int v : p) rgb.push_back(static_cast<std::uint8_t>(v));
  return rgb;
}

// The pitch of 0 tells TurboJPEG that rows are tightly packed, so samples must hold exactly width
// times the pixel size for each row. Quality 100 keeps the loss to a few levels.
inline std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& samples, int width, int height, int pixel_format,
                                   int subsampling) {
  tjhandle handle = tjInitCompress();
  // A null buffer makes TurboJPEG allocate the output, which is why it is released with tjFree
  // once copied.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(handle, samples.data(), width, 0, height, pixel_format, &jpeg, &size, subsampling, 100, 0), 0);
  std::vector<std::uint8_t> bytes(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return bytes;
}

inline std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Writes an 8-bit TIFF with `channels` samples a pixel (4: unassociated alpha), in strips of
// `rows_per_strip` rows (0: one strip), with `pages` copies of the picture.
inline std::vector<std::uint8_t> tiff_of(const std::vector<std::uint8_t>& samples, int width, int height, int channels,
                                         int rows_per_strip = 0, int pages = 1) {
  const test_support::ScratchDir dir("tiff_of");
  const std::string path = (dir / "picture.tif").string();
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  const int rows = rows_per_strip > 0 ? rows_per_strip : height;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * channels;
  for (int page = 0; page < pages; ++page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
    if (channels == 4) {
      // An RGB picture has three colour samples, so the fourth must be declared; unassociated
      // means the colours are not already multiplied by alpha.
      const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    for (int strip = 0; strip * rows < height; ++strip) {
      const std::size_t first = static_cast<std::size_t>(strip) * rows * row_bytes;
      // The last strip may be short: 5 rows in strips of 2 give two full strips and one of a
      // single row.
      const std::size_t size = std::min<std::size_t>(rows * row_bytes, samples.size() - first);
      TIFFWriteEncodedStrip(tiff, static_cast<std::uint32_t>(strip), const_cast<std::uint8_t*>(samples.data() + first),
                            static_cast<tmsize_t>(size));
    }
    // Ends this page's directory, so the tags set next belong to a new page. A single page's
    // directory is written by TIFFClose, so the file is read only after that.
    if (pages > 1) TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
  auto bytes = file_bytes(path);
  std::remove(path.c_str());
  return bytes;
}

inline std::vector<std::uint8_t> png_of(const host::Picture& picture) {
  std::ostringstream out;
  host::write_png(out, picture);
  const std::string s = out.str();
  return {s.begin(), s.end()};
}

inline std::vector<std::uint8_t> ppm_of(const host::Picture& picture) {
  std::ostringstream out;
  host::write_ppm(out, picture);
  const std::string s = out.str();
  return {s.begin(), s.end()};
}

}  // namespace encoders
