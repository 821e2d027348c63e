// TIFF reader on libtiff: any layout libtiff can turn into RGBA, read a band of rows at a time
// (a strip, or a few rows of tiles) through positioned reads of the input, first page only. The
// RGBA interface returns associated (premultiplied) alpha, so white paper adds 255 - alpha.
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/picture/decoders.h"
#include "host/picture/picture_error.h"
#include "host/picture/picture_reader.h"

namespace host {
namespace {

// What libtiff's callbacks share with the reader: libtiff gets a pointer to it as its handle and
// hands it back on each call. The input is read by position, so the current offset is kept here.
// An empty `first_error` means nothing has failed so far.
struct File {
  Input* input;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::string first_error;
};

// An exception must not pass through libtiff's C code, so a PictureError is caught here, its text
// kept in `first_error` and -1 returned; the reader throws it again as its own error. The offset
// moves by what was read, which may be less than asked.
tmsize_t read_proc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<File*>(handle);
  if (size < 0) return -1;
  try {
    const std::size_t got = file->input->read_at(file->offset, buffer, static_cast<std::size_t>(size));
    file->offset += got;
    return static_cast<tmsize_t>(got);
  } catch (const PictureError& error) {
    if (file->first_error.empty()) file->first_error = error.what();
    return -1;
  }
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) { return -1; }

// A `whence` that is neither SEEK_SET nor SEEK_CUR counts from the end. `offset` is unsigned, so a
// step back arrives as a huge number and the sum wraps to the right place: from 100, a step of -20
// gives 80.
toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<File*>(handle);
  const std::uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->offset : file->size;
  file->offset = base + offset;
  return file->offset;
}

// Nothing to close: the Input belongs to the caller.
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return static_cast<File*>(handle)->size; }
// 0 says the file cannot be mapped, so libtiff goes through read_proc.
int map_proc(thandle_t, void**, toff_t*) { return 0; }
void unmap_proc(thandle_t, void*, toff_t) {}

// Later errors are mostly consequences of the first, so that one is kept, cut to 255 characters.
// Returning 1 tells libtiff the message is dealt with and its global handler is not to print it.
int keep_first_error(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* file = static_cast<File*>(user);
  if (file->first_error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    file->first_error = text;
  }
  return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// libtiff holds the address of `file_` while the picture is open, so the object must stay where it
// is, and the Input must outlive it.
class TiffReader final : public PictureReader {
 public:
  explicit TiffReader(Input& input) {
    file_.input = &input;
    file_.size = input.size();
    options_.reset(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options_.get(), keep_first_error, &file_);
    TIFFOpenOptionsSetWarningHandlerExtR(options_.get(), ignore_warning, nullptr);
    tiff_.reset(TIFFClientOpenExt("picture", "rm", &file_, read_proc, write_proc, seek_proc, close_proc, size_proc,
                                  map_proc, unmap_proc, options_.get()));
    if (!tiff_) error("cannot open");
    TIFF* tiff = tiff_.get();
    // Both start at 0, so a missing tag reaches the size check as 0.
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    check_picture_size(width, height, "TIFF");
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tiff, reason)) throw PictureError(std::string("unsupported TIFF picture (") + reason + ")");

    // Rows per band: a strip, or a row of tiles, within a bound a damaged tag cannot push up.
    std::uint32_t rows = 0;
    if (TIFFIsTiled(tiff))
      TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    else
      TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    // A band takes at most 4 MiB at 4 bytes a pixel, but at least one row: a width of 2480 allows
    // 4194304 / 9920 = 422 rows. A file without the strip tag gives a huge default for `rows`,
    // which the clamp brings down to this or to the height.
    const std::uint32_t most = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (std::uint64_t{4} << 20) / (4 * std::uint64_t{width})));
    band_rows_ = static_cast<int>(std::clamp<std::uint32_t>(rows, 1, std::min(most, height)));

    const tdir_t pages = TIFFNumberOfDirectories(tiff);
    if (pages > 1) note_ = "the file holds " + std::to_string(pages) + " pages: only the first is printed";
    TIFFSetDirectory(tiff, 0);
    // The 0 lets libtiff carry on after a decoding error, which is why read_band looks at
    // `first_error` too.
    if (!TIFFRGBAImageBegin(&image_, tiff, 0, reason)) throw PictureError(std::string("unsupported TIFF picture (") + reason + ")");
    begun_ = true;
    // Set after TIFFRGBAImageBegin, which fills in a bottom-left origin; with that the rows would
    // come upside down.
    image_.req_orientation = ORIENTATION_TOPLEFT;
    band_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(band_rows_));
  }
  // Runs before the members are destroyed, so the image is released while `tiff_` is still open.
  ~TiffReader() override {
    if (begun_) TIFFRGBAImageEnd(&image_);
  }
  TiffReader(const TiffReader&) = delete;
  TiffReader& operator=(const TiffReader&) = delete;

  // Splits one row of packed pixels into a red, a green and a blue run of `width_` samples each.
  // The caller must ask for no more than `height_` lines.
  void read_line(std::uint8_t* line) override {
    // All three counters start at 0, so the first call reads a band as well.
    if (next_ == band_start_ + band_count_) read_band();
    const std::uint32_t* in = band_.data() + static_cast<std::size_t>(next_ - band_start_) * width_;
    std::uint8_t* red = line;
    std::uint8_t* green = line + width_;
    std::uint8_t* blue = line + 2 * static_cast<std::size_t>(width_);
    for (int x = 0; x < width_; ++x, ++in) {
      // Alpha 128 with a premultiplied red of 64 gives paper 127 and red 191. The cap at 255 is
      // for files whose color exceeds their alpha.
      const unsigned paper = 255 - TIFFGetA(*in);
      red[x] = static_cast<std::uint8_t>(std::min(255u, TIFFGetR(*in) + paper));
      green[x] = static_cast<std::uint8_t>(std::min(255u, TIFFGetG(*in) + paper));
      blue[x] = static_cast<std::uint8_t>(std::min(255u, TIFFGetB(*in) + paper));
    }
    ++next_;
  }

 private:
  [[noreturn]] void error(const char* what) {
    throw PictureError(std::string("corrupt TIFF file (") + (file_.first_error.empty() ? what : file_.first_error) + ")");
  }

  // The last band takes what is left: 1000 rows in bands of 422 come as 422, 422 and 156.
  void read_band() {
    band_start_ = next_;
    band_count_ = std::min(band_rows_, height_ - next_);
    image_.row_offset = next_;
    image_.col_offset = 0;
    if (!TIFFRGBAImageGet(&image_, band_.data(), static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(band_count_)) ||
        !file_.first_error.empty()) {
      name_band_row(file_.first_error);
      error("cannot decode");
    }
  }

  // libtiff names the row it last decoded, 4294967295 before the first: a short strip is
  // reported at the first row of the band being read instead.
  void name_band_row(std::string& message) const {
    static constexpr std::string_view kScanline = "scanline ";
    const std::size_t at = message.find(kScanline);
    if (at == std::string::npos) return;
    std::size_t end = at + kScanline.size();
    while (end < message.size() && std::isdigit(static_cast<unsigned char>(message[end]))) ++end;
    // In the band starting at row 422, "scanline 4294967295" becomes "row 422", counted from 0.
    message.replace(at, end - at, "row " + std::to_string(band_start_));
  }

  // Members are destroyed from last to first, so `tiff_` closes while `file_`, its handle, still
  // exists.
  File file_;
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options_;
  std::unique_ptr<TIFF, TiffCloser> tiff_;
  TIFFRGBAImage image_{};
  bool begun_ = false;
  int band_rows_ = 1;
  int band_start_ = 0, band_count_ = 0, next_ = 0;
  std::vector<std::uint32_t> band_;
};

}  // namespace

std::unique_ptr<PictureReader> open_tiff(Input& input) { return std::make_unique<TiffReader>(input); }

}  // namespace host
