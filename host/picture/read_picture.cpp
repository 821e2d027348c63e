/*
 * Recognises a picture's format from its first bytes, opens the matching decoder and pulls the
 * lines through it in order from the top. An Input supplies the bytes, from a descriptor or from
 * memory, and the reader draws on it, so the Input has to outlive the reader. Decoder errors leave
 * PictureFile with the source's name in front, while decode_picture passes them on unnamed.
 */
#include "host/picture/read_picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "host/picture/decoders.h"
#include "host/picture/picture_error.h"

namespace host {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> magic) {
  if (bytes.size() < magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), bytes.begin());
}

bool is_pnm_space(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Every line of `reader` into a picture.
Picture read_all(PictureReader& reader) {
  Picture picture(reader.width(), reader.height());
  for (int y = 0; y < picture.height(); ++y) reader.read_line(picture.line(y));
  return picture;
}

}  // namespace

PictureFormat sniff_picture_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::png;
  if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return PictureFormat::jpeg;
  if (starts_with(bytes, {'I', 'I', 42, 0}) || starts_with(bytes, {'M', 'M', 0, 42})) return PictureFormat::tiff;
  // The third byte must end the magic number: "P6\n" and "P6#" pass, "P65" stays unknown.
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' && (is_pnm_space(bytes[2]) || bytes[2] == '#'))
    return PictureFormat::pnm;
  // Stricter than P1 to P6, since open_pam drops exactly one byte after "P7" as the line end;
  // "P7\r\n" is therefore unknown.
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] == '7' && bytes[2] == '\n') return PictureFormat::pnm;
  return PictureFormat::unknown;
}

const char* picture_format_name(PictureFormat format) {
  switch (format) {
    case PictureFormat::png: return "PNG";
    case PictureFormat::jpeg: return "JPEG";
    case PictureFormat::tiff: return "TIFF";
    case PictureFormat::pnm: return "PNM";
    case PictureFormat::unknown: break;
  }
  return "unknown";
}

void check_picture_size(std::uint64_t width, std::uint64_t height, const char* format) {
  if (width == 0 || height == 0) throw PictureError(std::string(format) + " picture has no pixels");
  // Both limits are inclusive. The sides are tested first, so the product is only formed for sides
  // within the limit.
  if (width > max_picture_side || height > max_picture_side || width * height > max_picture_pixels)
    throw PictureError(std::string(format) + " picture too large (" + std::to_string(width) + " x " +
                       std::to_string(height) + "; the limit is " + std::to_string(max_picture_side) + " on a side and " +
                       std::to_string(max_picture_pixels) + " pixels)");
}

std::unique_ptr<PictureReader> open_picture(Input& input) {
  // Eight bytes cover the longest signature, PNG's. They are peeked, not taken, because the
  // decoder reads the signature again; a shorter file just fails the longer matches.
  const auto first = input.peek(8);
  if (first.empty()) throw PictureError("empty file");
  switch (sniff_picture_format(first)) {
    case PictureFormat::png: return open_png(input);
    case PictureFormat::jpeg: return open_jpeg(input);
    case PictureFormat::tiff: return open_tiff(input);
    case PictureFormat::pnm: return open_pnm(input);
    case PictureFormat::unknown: break;
  }
  throw PictureError("not a picture this program reads (PNG, JPEG, TIFF, PNM or PAM)");
}

Picture decode_picture(std::span<const std::uint8_t> bytes) {
  Input input(bytes);
  // The temporary reader lives until the end of this full expression, so it is still there while
  // read_all runs.
  return read_all(*open_picture(input));
}

PictureFile::PictureFile(const std::string& path, const std::atomic<bool>* cancel)
    : shown_(path == "-" ? "standard input" : path) {
  try {
    if (path == "-") {
      input_ = std::make_unique<Input>(STDIN_FILENO, cancel);
    } else {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) throw PictureError(std::strerror(errno));
      struct stat info {};
      // Opening a directory read-only succeeds on POSIX systems, so it is caught here and not
      // later as a puzzling read error.
      if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) throw PictureError("is a directory");
      input_ = std::make_unique<Input>(fd_, cancel);
    }
    reader_ = open_picture(*input_);
  } catch (const PictureError& error) {
    // The destructor does not run for an object whose constructor throws, so the descriptor is
    // closed here.
    if (fd_ >= 0) ::close(fd_);
    throw PictureError(shown_ + ": " + error.what());
  }
}

PictureFile::PictureFile(std::vector<std::uint8_t> bytes, std::string shown) : shown_(std::move(shown)), bytes_(std::move(bytes)) {
  try {
    // The span is over the member, as the parameter has been moved from by now.
    input_ = std::make_unique<Input>(std::span<const std::uint8_t>(bytes_));
    reader_ = open_picture(*input_);
  } catch (const PictureError& error) {
    throw PictureError(shown_ + ": " + error.what());
  }
}

PictureFile::PictureFile(std::unique_ptr<PictureReader> reader, std::string shown)
    : shown_(std::move(shown)), reader_(std::move(reader)) {}

PictureFile::~PictureFile() {
  // Torn down in reverse order of use: the reader before its input, the input before its
  // descriptor.
  reader_.reset();
  input_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void PictureFile::read_line(std::uint8_t* line) {
  try {
    reader_->read_line(line);
  } catch (const PictureError& error) {
    // Without a name the error goes on unchanged, with no stray ": " in front.
    if (shown_.empty()) throw;
    throw PictureError(shown_ + ": " + error.what());
  }
}

Picture read_picture(const std::string& path) {
  PictureFile file(path);
  Picture picture(file.reader().width(), file.reader().height());
  // Goes through the file's read_line and not read_all, so that an error midway also names the
  // file.
  for (int y = 0; y < picture.height(); ++y) file.read_line(picture.line(y));
  return picture;
}

Picture read_picture(std::istream& in) {
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return decode_picture(bytes);
}

}  // namespace host
