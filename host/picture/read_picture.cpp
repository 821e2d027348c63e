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

// Reads until end of file; `size_hint` sizes the first read.
std::vector<std::uint8_t> read_descriptor(int fd, std::size_t size_hint) {
  std::vector<std::uint8_t> bytes(size_hint > 0 ? size_hint + 1 : 65536);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw PictureError(std::strerror(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

PictureFormat sniff_picture_format(std::span<const std::uint8_t> bytes) {
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::png;
  if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return PictureFormat::jpeg;
  if (starts_with(bytes, {'I', 'I', 42, 0}) || starts_with(bytes, {'M', 'M', 0, 42})) return PictureFormat::tiff;
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' && (is_pnm_space(bytes[2]) || bytes[2] == '#'))
    return PictureFormat::pnm;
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
  if (width > 65535 || height > 65535 || width * height > max_picture_pixels)
    throw PictureError(std::string(format) + " picture too large (" + std::to_string(width) + " x " +
                       std::to_string(height) + ")");
}

Picture decode_picture(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) throw PictureError("empty file");
  switch (sniff_picture_format(bytes)) {
    case PictureFormat::png: return decode_png(bytes);
    case PictureFormat::jpeg: return decode_jpeg(bytes);
    case PictureFormat::tiff: return decode_tiff(bytes);
    case PictureFormat::pnm: return decode_pnm(bytes);
    case PictureFormat::unknown: break;
  }
  throw PictureError("not a picture this program reads (PNG, JPEG, TIFF or PNM)");
}

PageBuffer read_whole_file(const std::string& path) {
  if (path == "-") return PageBuffer::from_vector(read_descriptor(STDIN_FILENO, 0));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PictureError(std::strerror(errno));
  struct stat info {};
  std::size_t hint = 0;
  if (::fstat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      ::close(fd);
      throw PictureError("is a directory");
    }
    if (S_ISREG(info.st_mode)) hint = static_cast<std::size_t>(info.st_size);
  }
  try {
    PageBuffer mapped = PageBuffer::map_file(fd, hint);
    if (mapped.empty()) mapped = PageBuffer::from_vector(read_descriptor(fd, hint));
    ::close(fd);
    return mapped;
  } catch (...) {
    ::close(fd);
    throw;
  }
}

Picture read_picture(const std::string& path) {
  const std::string shown = path == "-" ? "standard input" : path;
  try {
    PageBuffer bytes = read_whole_file(path);
    return decode_picture(bytes.bytes());
  } catch (const PictureError& error) {
    throw PictureError(shown + ": " + error.what());
  }
}

Picture read_picture(std::istream& in) {
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return decode_picture(bytes);
}

}  // namespace host
