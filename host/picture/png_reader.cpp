// PNG reader on libspng: every colour type and depth, transparency composited on white paper,
// 16-bit samples reduced to 8 bits with rounding. Non-interlaced pictures are decoded one row
// at a time as the job asks; interlaced ones need the whole decoded picture before the rows are
// complete.
#include <spng.h>
#include <zlib.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/picture/decoders.h"
#include "host/picture/interleave.h"
#include "host/picture/picture_error.h"
#include "host/picture/picture_reader.h"
#include "host/picture/png_unfilter.h"

namespace host {
namespace {

struct ContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

[[noreturn]] void fail(int code) {
  if (code == SPNG_IO_EOF) throw PictureError("truncated PNG file");
  throw PictureError(std::string("corrupt PNG file (") + spng_strerror(code) + ")");
}

void check(int code) {
  if (code != 0) fail(code);
}

// One RGBA8 row on white.
void composite_row8(const std::uint8_t* rgba, int width, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  for (int x = 0; x < width; ++x, rgba += 4) {
    const unsigned alpha = rgba[3];
    if (alpha == 255) {
      red[x] = rgba[0];
      green[x] = rgba[1];
      blue[x] = rgba[2];
    } else {
      const unsigned paper = 255 * (255 - alpha) + 127;
      red[x] = static_cast<std::uint8_t>((rgba[0] * alpha + paper) / 255);
      green[x] = static_cast<std::uint8_t>((rgba[1] * alpha + paper) / 255);
      blue[x] = static_cast<std::uint8_t>((rgba[2] * alpha + paper) / 255);
    }
  }
}

// One RGBA16 row on white, composited at 16 bits and rounded once to 8.
void composite_row16(const std::uint16_t* rgba, int width, std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue) {
  constexpr std::uint64_t full = 65535;
  std::uint8_t* out[3] = {red, green, blue};
  for (int x = 0; x < width; ++x, rgba += 4) {
    const std::uint64_t alpha = rgba[3];
    for (int c = 0; c < 3; ++c) {
      if (alpha == full) {
        out[c][x] = static_cast<std::uint8_t>((rgba[c] * 255u + 32767u) / 65535u);
      } else {
        const std::uint64_t light = rgba[c] * alpha + full * (full - alpha);  // scale full * full
        out[c][x] = static_cast<std::uint8_t>((light * 255 + full * full / 2) / (full * full));
      }
    }
  }
}

// Decodes rows as they are asked for, reading the file through `input` as the rows need it.
// An interlaced picture has no complete row before its last pass, so it is decoded whole first.
class PngReader final : public PictureReader {
 public:
  explicit PngReader(Input& input) : input_(input) {
    // Chunk checksums still catch damaged data; the second checksum over the compressed stream
    // costs more than it adds.
    context_.reset(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
    if (!context_) throw PictureError("out of memory");
    spng_ctx* ctx = context_.get();
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(ctx, std::size_t{64} << 20, std::size_t{64} << 20);
    check(spng_set_png_stream(ctx, read_stream, this));

    spng_ihdr header{};
    check(spng_get_ihdr(ctx, &header));
    check_picture_size(header.width, header.height, "PNG");
    width_ = static_cast<int>(header.width);
    height_ = static_cast<int>(header.height);
    wide_ = header.bit_depth == 16;
    spng_trns transparency{};
    const bool opaque = header.color_type != SPNG_COLOR_TYPE_GRAYSCALE_ALPHA &&
                        header.color_type != SPNG_COLOR_TYPE_TRUECOLOR_ALPHA && spng_get_trns(ctx, &transparency) != 0;
    // Opaque 8-bit pictures need no compositing: plain RGB rows, split into planes.
    plain_ = opaque && !wide_;
    // RGB8 rows of an RGB8 file are the file's own rows; asking for them as they are skips a
    // per-pixel conversion.
    const bool as_stored = plain_ && header.color_type == SPNG_COLOR_TYPE_TRUECOLOR;
    const int format = wide_ ? SPNG_FMT_RGBA16 : as_stored ? SPNG_FMT_PNG : plain_ ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
    row_bytes_ = std::size_t{header.width} * (wide_ ? 8 : plain_ ? 3 : 4);
    interlaced_ = header.interlace_method != SPNG_INTERLACE_NONE;
    const std::uint64_t held = std::uint64_t{row_bytes_} * (interlaced_ ? header.height : 1);
    if (held > max_held_picture_bytes)
      throw PictureError("interlaced PNG picture too large to hold (" + std::to_string(width_) + " x " +
                         std::to_string(height_) + "; the limit is " + std::to_string(max_held_picture_bytes >> 20) +
                         " MiB decoded)");
    check(spng_decode_image(ctx, nullptr, 0, format, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
    rows_.resize(static_cast<std::size_t>(held));
  }

  void read_line(std::uint8_t* line) override {
    if (interlaced_) {
      if (next_ == 0) decode_rows();
      convert(rows_.data() + row_bytes_ * static_cast<std::size_t>(next_), line);
    } else {
      decode_row(rows_.data());
      convert(rows_.data(), line);
    }
    ++next_;
  }

 private:
  static int read_stream(spng_ctx*, void* user, void* out, std::size_t length) {
    auto* reader = static_cast<PngReader*>(user);
    try {
      return reader->input_.read(out, length) == length ? 0 : SPNG_IO_EOF;
    } catch (const PictureError&) {
      return SPNG_IO_ERROR;
    }
  }

  // The next row the decoder gives; `row` is where it goes.
  int decode_row(std::uint8_t* row) {
    spng_row_info info{};
    int code = spng_get_row_info(context_.get(), &info);
    if (code == SPNG_EOI) throw PictureError("truncated PNG file");
    check(code);
    std::uint8_t* at = interlaced_ ? rows_.data() + row_bytes_ * info.row_num : row;
    code = spng_decode_row(context_.get(), at, row_bytes_);
    if (code != 0 && code != SPNG_EOI) fail(code);
    return code;
  }

  void decode_rows() {
    while (decode_row(nullptr) != SPNG_EOI) {
    }
  }

  void convert(const std::uint8_t* row, std::uint8_t* line) const {
    std::uint8_t* red = line;
    std::uint8_t* green = line + width_;
    std::uint8_t* blue = line + 2 * static_cast<std::size_t>(width_);
    if (plain_)
      split_rgb(row, width_, red, green, blue);
    else if (wide_)
      composite_row16(reinterpret_cast<const std::uint16_t*>(row), width_, red, green, blue);
    else
      composite_row8(row, width_, red, green, blue);
  }

  Input& input_;
  std::unique_ptr<spng_ctx, ContextDeleter> context_;
  bool wide_ = false, plain_ = false, interlaced_ = false;
  std::size_t row_bytes_ = 0;
  std::vector<std::uint8_t> rows_;
  int next_ = 0;
};

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool chunk_is(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// How far into the file a plain picture's first image data may start for it to be seen here.
constexpr std::size_t kLookAhead = 32768;

// True for what most pictures are: opaque 8-bit RGB, not interlaced, with nothing before its
// image data but the header, a suggested palette and ancillary chunks other than transparency,
// all within the first kLookAhead bytes with the critical ones' checksums right. Looked at
// without taking any byte, so that libspng reads every other file from its start.
bool is_plain_rgb8(Input& input) {
  const std::span<const std::uint8_t> head = input.peek(kLookAhead);
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (head.size() < 33 + 8 || std::memcmp(head.data(), kSignature, 8) != 0) return false;
  const std::uint8_t* ihdr = head.data() + 8;
  if (be32(ihdr) != 13 || !chunk_is(ihdr + 4, "IHDR") || crc32(0, ihdr + 4, 17) != be32(ihdr + 21)) return false;
  const std::uint32_t width = be32(ihdr + 8), height = be32(ihdr + 12);
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return false;
  if (ihdr[16] != 8 || ihdr[17] != 2 || ihdr[18] != 0 || ihdr[19] != 0 || ihdr[20] != 0) return false;
  for (std::size_t at = 33; at + 8 <= head.size();) {
    const std::uint32_t length = be32(head.data() + at);
    const std::uint8_t* type = head.data() + at + 4;
    if (chunk_is(type, "IDAT")) return length <= 0x7FFFFFFFu;
    if (chunk_is(type, "tRNS") || chunk_is(type, "IEND") || length > kLookAhead) return false;
    if (at + 12 + length > head.size()) return false;
    const bool critical = !(type[0] & 0x20);
    if (critical) {
      if (!chunk_is(type, "PLTE") || crc32(0, type, 4 + length) != be32(type + 4 + length)) return false;
    }
    at += 12 + length;
  }
  return false;
}

// Opaque 8-bit RGB rows read here: the chunks walked, the image data inflated as the rows need
// it and each row unfiltered by png_unfilter_row, then split into planes. The checks are those
// the libspng reader makes: every critical chunk's checksum, none on the compressed stream.
class PlainRgbPngReader final : public PictureReader {
 public:
  explicit PlainRgbPngReader(Input& input) : input_(input) {
    std::uint8_t head[33];
    take(head, sizeof head);
    width_ = static_cast<int>(be32(head + 16));
    height_ = static_cast<int>(be32(head + 20));
    check_picture_size(static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_), "PNG");
    row_bytes_ = std::size_t(width_) * 3;
    area_.assign(row_bytes_ + 1, 0);
    for (auto& l : lines_ahead_) l.resize(row_bytes_);
    in_.resize(std::size_t{1} << 16);
    // Up to the first image data; what is before it was looked at by is_plain_rgb8.
    for (;;) {
      std::uint8_t chunk[8];
      take(chunk, 8);
      const std::uint32_t length = be32(chunk);
      if (chunk_is(chunk + 4, "IDAT")) {
        idat_left_ = length;
        crc_ = crc32(0, chunk + 4, 4);
        break;
      }
      skip(std::size_t{length} + 4);
    }
    if (inflateInit2(&stream_, -15) != Z_OK) throw PictureError("out of memory");
    inflating_ = true;
    std::uint8_t zlib_header[2];
    take_idat(zlib_header, 2);
    // Deflate with a window of at most 32 KiB and no preset dictionary.
    if ((zlib_header[0] & 0x0F) != 8 || (zlib_header[0] >> 4) > 7 || (zlib_header[0] << 8 | zlib_header[1]) % 31 != 0 ||
        (zlib_header[1] & 0x20))
      throw PictureError("corrupt PNG file (invalid zlib stream header)");
    ring_.resize(kBatchesAhead * batch_bytes());
    inflater_ = std::thread([this] { inflate_batches(); });
  }
  ~PlainRgbPngReader() override {
    if (inflater_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        closed_ = true;
      }
      changed_.notify_all();
      inflater_.join();
    }
    if (inflating_) inflateEnd(&stream_);
  }

  void read_line(std::uint8_t* line) override {
    if (pending_ < ready_) {  // split with an earlier row
      std::memcpy(line, lines_ahead_[pending_++].data(), row_bytes_);
      ++next_;
      return;
    }
    if (next_ == batch_end_) next_batch();
    constexpr auto paeth = static_cast<std::uint8_t>(PngFilter::paeth);
    std::uint8_t* row = row_at(next_);
    if (row[0] != paeth || next_ + 1 == batch_end_) {
      unfilter(row, row_at(next_ - 1));
      split_rgb(row + 1, width_, line, line + width_, line + 2 * static_cast<std::size_t>(width_));
      ++next_;
      return;
    }
    // Runs of Paeth rows are unfiltered several at once, each row's planes coming with it: this
    // line's at once, the next ones' kept for the calls that ask for them.
    int rows = 1;
    while (rows < kRowsAtOnce && next_ + rows < batch_end_ && row_at(next_ + rows)[0] == paeth) ++rows;
    std::uint8_t* planes[kRowsAtOnce];
    planes[0] = line;
    for (int k = 1; k < rows; ++k) planes[k] = lines_ahead_[k - 1].data();
    int done = 0;
    if (rows == 4) {
      std::uint8_t* four[4] = {row_at(next_) + 1, row_at(next_ + 1) + 1, row_at(next_ + 2) + 1, row_at(next_ + 3) + 1};
      if (png_unfilter_four_rgb_rows(four, row_at(next_ - 1) + 1, std::size_t(width_), planes)) done = 4;
    }
    for (; done + 2 <= rows; done += 2)
      png_unfilter_two_rgb_rows(row_at(next_ + done) + 1, row_at(next_ + done - 1) + 1, row_at(next_ + done + 1) + 1,
                                std::size_t(width_), planes[done], planes[done + 1]);
    for (; done < rows; ++done) {
      std::uint8_t* r = row_at(next_ + done);
      unfilter(r, row_at(next_ + done - 1));
      split_rgb(r + 1, width_, planes[done], planes[done] + width_, planes[done] + 2 * std::size_t(width_));
    }
    pending_ = 0;
    ready_ = rows - 1;
    ++next_;
  }

  void unfilter(std::uint8_t* row, const std::uint8_t* above) {
    if (!png_unfilter_row(row[0], row + 1, above + 1, row_bytes_, 3))
      throw PictureError("corrupt PNG file (invalid filter type)");
  }

  std::size_t batch_bytes() const { return std::size_t(kBatchRows) * (row_bytes_ + 1); }

  // Row y, led by its filter byte: in the ring while its batch or the one after it is the
  // batch being read; zeros above the first row.
  std::uint8_t* row_at(int y) {
    if (y < 0) return area_.data();
    return ring_.data() + static_cast<std::size_t>(y / kBatchRows % kBatchesAhead) * batch_bytes() +
           static_cast<std::size_t>(y % kBatchRows) * (row_bytes_ + 1);
  }

  // The inflating thread: kBatchRows rows a batch into the ring, up to kBatchesAhead - 2 batches
  // ahead of the one being read (that one and the one before it, which holds its row above, stay
  // put), while this thread unfilters. Inflating a batch in one call also spares zlib a copy of
  // every call's output into its window. Image data that fails within a batch leaves the rows
  // complete before the failure, and the error for the first row it cut.
  void inflate_batches() {
    const std::size_t stride = row_bytes_ + 1;
    const int batches = (height_ + kBatchRows - 1) / kBatchRows;
    for (int b = 0; b < batches; ++b) {
      {
        std::unique_lock lock(mutex_);
        if (b - reading_ > kBatchesAhead - 2 && !closed_) {
          inflater_waits_ = true;
          changed_.wait(lock, [&] { return b - reading_ <= kBatchesAhead - 2 || closed_; });
          inflater_waits_ = false;
        }
        if (closed_) return;
      }
      const int count = std::min(kBatchRows, height_ - b * kBatchRows);
      const uLong before = stream_.total_out;
      int complete = count;
      std::exception_ptr error;
      try {
        inflate_into(row_at(b * kBatchRows), std::size_t(count) * stride);
      } catch (...) {
        complete = static_cast<int>((stream_.total_out - before) / stride);
        error = std::current_exception();
      }
      std::lock_guard lock(mutex_);
      inflated_ = b + 1;
      last_complete_ = complete;
      if (error) inflate_error_ = error;
      if (reader_waits_) changed_.notify_all();
      if (error) return;
    }
  }

  // Waits for the next batch: the rows of batch `reading_` up to batch_end_.
  void next_batch() {
    std::unique_lock lock(mutex_);
    if (batch_end_ >= height_) throw PictureError("PNG row beyond the last");
    if (batch_end_ > 0 && batch_end_ % kBatchRows != 0) std::rethrow_exception(inflate_error_);  // a cut batch
    const int b = batch_end_ / kBatchRows;
    reading_ = b;
    if (inflater_waits_) changed_.notify_all();
    if (inflated_ <= b) {
      reader_waits_ = true;
      changed_.wait(lock, [&] { return inflated_ > b || (inflate_error_ && inflated_ == b); });
      reader_waits_ = false;
    }
    if (inflated_ <= b) std::rethrow_exception(inflate_error_);
    const int complete = inflated_ == b + 1 ? last_complete_ : kBatchRows;
    if (complete == 0) std::rethrow_exception(inflate_error_);
    batch_end_ = b * kBatchRows + complete;
  }

  void take(void* to, std::size_t count) {
    if (input_.read(to, count) != count) throw PictureError("truncated PNG file");
  }
  void skip(std::size_t count) {
    std::uint8_t scrap[4096];
    while (count) {
      const std::size_t n = std::min(count, sizeof scrap);
      take(scrap, n);
      count -= n;
    }
  }

  // The next `count` bytes of image data, across IDAT chunks, each one's checksum checked at
  // its end; 0 bytes when the image data has ended.
  std::size_t read_idat(std::uint8_t* to, std::size_t count) {
    while (idat_left_ == 0) {
      if (idat_done_) return 0;
      std::uint8_t tail[12];
      take(tail, 4);
      if (be32(tail) != crc_) throw PictureError("corrupt PNG file (chunk CRC mismatch)");
      take(tail, 8);
      if (!chunk_is(tail + 4, "IDAT")) {
        idat_done_ = true;
        return 0;
      }
      idat_left_ = be32(tail);
      if (idat_left_ > 0x7FFFFFFFu) throw PictureError("corrupt PNG file (invalid chunk length)");
      crc_ = crc32(0, tail + 4, 4);
    }
    const std::size_t n = std::min<std::size_t>(count, idat_left_);
    take(to, n);
    crc_ = crc32(crc_, to, static_cast<uInt>(n));
    idat_left_ -= static_cast<std::uint32_t>(n);
    return n;
  }
  void take_idat(std::uint8_t* to, std::size_t count) {
    while (count) {
      const std::size_t n = read_idat(to, count);
      if (n == 0) throw PictureError("corrupt PNG file (image data ends early)");
      to += n;
      count -= n;
    }
  }

  void inflate_into(std::uint8_t* to, std::size_t count) {
    stream_.next_out = to;
    stream_.avail_out = static_cast<uInt>(count);
    while (stream_.avail_out) {
      if (stream_.avail_in == 0) {
        const std::size_t n = read_idat(in_.data(), in_.size());
        if (n == 0) throw PictureError("corrupt PNG file (image data ends early)");
        stream_.next_in = in_.data();
        stream_.avail_in = static_cast<uInt>(n);
      }
      const int code = inflate(&stream_, Z_NO_FLUSH);
      if (code == Z_STREAM_END && stream_.avail_out) throw PictureError("corrupt PNG file (image data ends early)");
      if (code == Z_STREAM_END) break;
      if (code != Z_OK && code != Z_BUF_ERROR) throw PictureError("corrupt PNG file (invalid compressed data)");
    }
  }

  Input& input_;
  std::size_t row_bytes_ = 0;
  // Paeth rows unfiltered at once, at most.
  static constexpr int kRowsAtOnce = 4;
  // Rows inflated at once, and the batches the ring holds.
  static constexpr int kBatchRows = 16;
  static constexpr int kBatchesAhead = 4;
  std::vector<std::uint8_t> area_;  // the zeros above the first row
  std::vector<std::uint8_t> ring_;
  int batch_end_ = 0;  // the end of the rows of the batch being read
  std::thread inflater_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_: batches inflated, the rows complete in the last, its error, the batch
  // being read, who waits.
  int inflated_ = 0, last_complete_ = 0, reading_ = 0;
  std::exception_ptr inflate_error_;
  bool closed_ = false, inflater_waits_ = false, reader_waits_ = false;
  // The lines of the rows unfiltered with an earlier one: lines_ahead_[pending_] up to ready_.
  std::array<std::vector<std::uint8_t>, kRowsAtOnce - 1> lines_ahead_;
  int pending_ = 0, ready_ = 0;
  std::vector<std::uint8_t> in_;
  z_stream stream_{};
  bool inflating_ = false;
  std::uint32_t idat_left_ = 0;
  std::uint32_t crc_ = 0;
  bool idat_done_ = false;
  int next_ = 0;
};

}  // namespace

std::unique_ptr<PictureReader> open_png(Input& input) {
  if (is_plain_rgb8(input)) return std::make_unique<PlainRgbPngReader>(input);
  return std::make_unique<PngReader>(input);
}

}  // namespace host
