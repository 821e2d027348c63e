// JPEG reader on libjpeg: scanlines decoded as the job asks for them, the file read through the
// input as the decoder needs it. Colour and greyscale come out as RGB; CMYK (and YCCK) as its
// four inks turned into light, taking the inverted samples Adobe writes. A picture whose EXIF
// orientation turns or flips it top to bottom is decoded whole first and served turned.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <string>
#include <vector>

#include "host/picture/decoders.h"
#include "host/picture/interleave.h"
#include "host/picture/picture_error.h"
#include "host/picture/picture_reader.h"

namespace host {
namespace {

// `base` must stay the first member: libjpeg holds a pointer to it alone, and on_error casts that
// pointer back to reach the rest.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump because
// fail() uses it afterwards; the jump lands in whichever of start(), begin_decode() or scanline()
// is running.
extern "C" void on_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}
// Warnings and traces are dropped: libjpeg carries on after them, and its default handler would
// print to stderr.
extern "C" void on_message(j_common_ptr, int) {}

// Feeds the decoder from the input; at the end of the input it reports the file as truncated and
// gives the decoder an end-of-image marker so that it stops cleanly.
struct Source {
  jpeg_source_mgr base;
  Input* input;
  std::vector<JOCTET> buffer;
  bool ran_out = false;
  bool read_failed = false;
};

extern "C" void init_source(j_decompress_ptr) {}
extern "C" boolean fill_input_buffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<Source*>(info->src);
  std::size_t got = 0;
  // A C++ exception must not unwind through libjpeg's C frames, so a failed read becomes a flag,
  // which fail() turns back into an exception once the decoder has returned.
  try {
    got = source->input->read(source->buffer.data(), source->buffer.size());
  } catch (const PictureError&) {
    source->read_failed = true;
  }
  // A failed read also arrives here and sets both flags, which is why fail() tests read_failed
  // first.
  if (got == 0) {
    source->ran_out = true;
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->base.next_input_byte = source->buffer.data();
  source->base.bytes_in_buffer = got;
  return TRUE;
}
extern "C" void skip_input_data(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<Source*>(info->src);
  // A skip may span several buffers: with 10000 bytes left, skipping 70000 uses those up, refills
  // with 65536 and takes 60000 of them.
  while (count > 0) {
    if (source->base.bytes_in_buffer == 0) fill_input_buffer(info);
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), source->base.bytes_in_buffer);
    source->base.next_input_byte += n;
    source->base.bytes_in_buffer -= n;
    count -= static_cast<long>(n);
    // Without this return, a long skip past the end would go on consuming the two marker bytes
    // that each refill supplies.
    if (source->ran_out) return;
  }
}
extern "C" void term_source(j_decompress_ptr) {}

// The EXIF orientation (1-8) in an APP1 marker, or 1.
int exif_orientation(const jpeg_saved_marker_ptr markers) {
  for (jpeg_saved_marker_ptr m = markers; m; m = m->next) {
    // 14 bytes are the 6 of the Exif signature and the 8 of the TIFF header, so the byte order and
    // the directory offset can be read below.
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    const JOCTET* tiff = m->data + 6;
    const std::size_t size = m->data_length - 6;
    const bool little = tiff[0] == 'I';
    auto u16 = [&](std::size_t at) -> unsigned {
      if (at + 2 > size) return 0;
      return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::size_t {
      // An offset out of range becomes `size`, where u16 gives 0: the directory then counts as
      // having no entries.
      if (at + 4 > size) return size;
      return little ? (u16(at) | std::size_t{u16(at + 2)} << 16) : (std::size_t{u16(at)} << 16 | u16(at + 2));
    };
    const std::size_t ifd = u32(4);
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
      // Entries are 12 bytes after a 2-byte count: with the directory at 8, they start at 10, 22,
      // 34. The value sits 8 bytes into its entry.
      const std::size_t entry = ifd + 2 + 12 * i;
      if (entry + 12 > size) break;
      if (u16(entry) == 0x0112) {
        const unsigned value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
      }
    }
  }
  return 1;
}

// The constructor reads the header and starts the decoder; read_line then either streams one row
// per call or, when `held_` has a size, serves turned lines from the whole picture. `info_` points
// into `errors_` and `source_`, so the object must not be copied or moved.
class JpegReader final : public PictureReader {
 public:
  explicit JpegReader(Input& input) {
    info_.err = jpeg_std_error(&errors_.base);
    errors_.base.error_exit = on_error;
    errors_.base.emit_message = on_message;
    source_.input = &input;
    source_.buffer.resize(std::size_t{64} << 10);
    source_.base.init_source = init_source;
    source_.base.fill_input_buffer = fill_input_buffer;
    source_.base.skip_input_data = skip_input_data;
    source_.base.resync_to_restart = jpeg_resync_to_restart;
    source_.base.term_source = term_source;
    // The destructor does not run when a constructor throws, so the decoder's memory is released
    // here.
    try {
      open();
    } catch (...) {
      jpeg_destroy_decompress(&info_);
      throw;
    }
  }
  ~JpegReader() override { jpeg_destroy_decompress(&info_); }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  void open() {
    if (!start()) fail();
    check_picture_size(info_.image_width, info_.image_height, "JPEG");
    inks_ = info_.jpeg_color_space == JCS_CMYK || info_.jpeg_color_space == JCS_YCCK;
    orientation_ = exif_orientation(info_.marker_list);
    // Needs `inks_` from the header to choose the output colours; output_width and output_height
    // are valid only after it.
    if (!begin_decode()) fail();
    const int w = static_cast<int>(info_.output_width), h = static_cast<int>(info_.output_height);
    // Orientations 5 to 8 swap the sides: 4000 x 3000 stored with orientation 6 is served as 3000
    // x 4000.
    const bool turned = orientation_ >= 5;
    width_ = turned ? h : w;
    height_ = turned ? w : h;
    row_.resize(static_cast<std::size_t>(w) * (inks_ ? 4 : 3));
    // Orientations 1 and 2 need just the current row, so they stream; from 3 on, a line may need
    // rows that come later in the file.
    if (orientation_ >= 3) {
      const std::uint64_t bytes = std::uint64_t{3} * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
      if (bytes > max_held_picture_bytes)
        throw PictureError("JPEG picture too large to turn as its orientation says (" + std::to_string(w) + " x " +
                           std::to_string(h) + "; the limit is " + std::to_string(max_held_picture_bytes >> 20) +
                           " MiB decoded)");
      held_.resize(static_cast<std::size_t>(bytes));
    }
  }

  void read_line(std::uint8_t* line) override {
    std::uint8_t* red = line;
    std::uint8_t* green = line + width_;
    std::uint8_t* blue = line + 2 * static_cast<std::size_t>(width_);
    if (held_.empty()) {
      next_rgb(rgb_line());
      const std::uint8_t* rgb = rgb_row_.data();
      if (orientation_ == 2) {
        for (int x = 0; x < width_; ++x) {
          const std::uint8_t* p = rgb + 3 * static_cast<std::size_t>(width_ - 1 - x);
          red[x] = p[0], green[x] = p[1], blue[x] = p[2];
        }
      } else {
        split_rgb(rgb, width_, red, green, blue);
      }
    } else {
      // The first line asked for pays for decoding the whole picture; later ones only copy from
      // `held_`.
      if (next_ == 0) decode_whole();
      const int w = static_cast<int>(info_.output_width), h = static_cast<int>(info_.output_height);
      const int y = next_;
      for (int x = 0; x < width_; ++x) {
        int sx = x, sy = y;
        // Maps the served pixel (x, y) to the stored pixel (sx, sy). With 4 x 3 stored and
        // orientation 6, served (0, 0) comes from (0, 2), the bottom left, and served (2, 3) from
        // (3, 0), the top right.
        switch (orientation_) {
          case 3: sx = w - 1 - x, sy = h - 1 - y; break;
          case 4: sy = h - 1 - y; break;
          case 5: sx = y, sy = x; break;
          case 6: sx = y, sy = h - 1 - x; break;
          case 7: sx = w - 1 - y, sy = h - 1 - x; break;
          case 8: sx = w - 1 - y, sy = x; break;
          default: break;
        }
        const std::uint8_t* p = held_.data() + 3 * (static_cast<std::size_t>(sy) * w + sx);
        red[x] = p[0], green[x] = p[1], blue[x] = p[2];
      }
    }
    ++next_;
  }

 private:
  bool start() {
    // A jump target dies with the function that set it, so each method that calls into the decoder
    // sets its own. Locals with destructors do not belong in these methods, as the jump would skip
    // them.
    if (setjmp(errors_.jump)) return false;
    jpeg_create_decompress(&info_);
    // Set after jpeg_create_decompress, which clears the structure except for the error handler.
    // The marker request must in turn precede jpeg_read_header, or the EXIF data is not kept.
    info_.src = &source_.base;
    jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info_, TRUE);
    return true;
  }
  bool begin_decode() {
    if (setjmp(errors_.jump)) return false;
    // jpeg_read_header fills in default output settings, so these must come after it and before
    // the start. libjpeg itself converts YCCK to CMYK.
    info_.out_color_space = inks_ ? JCS_CMYK : JCS_RGB;
    info_.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info_);
    return true;
  }
  bool scanline(JSAMPROW row) {
    if (setjmp(errors_.jump)) return false;
    // Zero rows, as when asked past the last line, counts as failure too.
    return jpeg_read_scanlines(&info_, &row, 1) == 1;
  }
  [[noreturn]] void fail() {
    if (source_.read_failed) throw PictureError("the JPEG file could not be read");
    if (source_.ran_out) throw PictureError("truncated JPEG file");
    throw PictureError(std::string("corrupt JPEG file (") + errors_.message + ")");
  }

  // The decoder's next row as interleaved RGB.
  std::uint8_t* rgb_line() {
    if (rgb_row_.empty()) rgb_row_.resize(3 * static_cast<std::size_t>(info_.output_width));
    return rgb_row_.data();
  }
  void next_rgb(std::uint8_t* rgb) {
    if (!scanline(row_.data())) fail();
    // A decoder that ran out of data fills the rest with grey: that is not the picture.
    if (source_.ran_out || source_.read_failed) fail();
    const std::size_t w = info_.output_width;
    if (inks_) {
      // Inverted CMYK: each sample is the light its ink lets through; black takes its share.
      const std::uint8_t* in = row_.data();
      for (std::size_t x = 0; x < w; ++x, in += 4, rgb += 3) {
        const unsigned black = in[3];
        // Adding 127 rounds to nearest: 150 with black 200 gives 30127 / 255 = 118, where plain
        // division would give 117.
        rgb[0] = static_cast<std::uint8_t>((in[0] * black + 127) / 255);
        rgb[1] = static_cast<std::uint8_t>((in[1] * black + 127) / 255);
        rgb[2] = static_cast<std::uint8_t>((in[2] * black + 127) / 255);
      }
    } else {
      std::memcpy(rgb, row_.data(), 3 * w);
    }
  }
  void decode_whole() {
    const std::size_t stride = 3 * static_cast<std::size_t>(info_.output_width);
    for (std::size_t y = 0; y < info_.output_height; ++y) next_rgb(held_.data() + y * stride);
  }

  jpeg_decompress_struct info_{};
  ErrorManager errors_{};
  Source source_{};
  bool inks_ = false;
  int orientation_ = 1;
  std::vector<std::uint8_t> row_, rgb_row_, held_;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<PictureReader> open_jpeg(Input& input) { return std::make_unique<JpegReader>(input); }

}  // namespace host
