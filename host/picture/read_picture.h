#pragma once
// Reads a picture of any supported kind, recognised by its first bytes (not by its name):
// PNG, JPEG, TIFF, PNM (P1-P6) and PAM (P7). Throws PictureError with a one-line message.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/picture/input.h"
#include "host/picture/picture.h"
#include "host/picture/picture_reader.h"

namespace host {

enum class PictureFormat { unknown, png, jpeg, tiff, pnm };

PictureFormat sniff_picture_format(std::span<const std::uint8_t> bytes);
const char* picture_format_name(PictureFormat format);

// A picture file open for reading line by line; error messages start with the path.
class PictureFile {
 public:
  // `path` "-" is standard input. `cancel`, when set, makes a read that waits for input give up.
  explicit PictureFile(const std::string& path, const std::atomic<bool>* cancel = nullptr);
  // A picture held in memory (standard input read whole, say), which the file keeps.
  PictureFile(std::vector<std::uint8_t> bytes, std::string shown);
  // The lines of a reader of the caller's; their errors name `shown` unless it is empty.
  PictureFile(std::unique_ptr<PictureReader> reader, std::string shown);
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // What messages call it: the path, or "standard input".
  const std::string& shown() const { return shown_; }
  PictureReader& reader() { return *reader_; }
  // Reads the next line into `line`; a PictureError names the file.
  void read_line(std::uint8_t* line);

 private:
  std::string shown_;
  int fd_ = -1;
  std::vector<std::uint8_t> bytes_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<PictureReader> reader_;
};

// Decodes a whole file held in memory.
Picture decode_picture(std::span<const std::uint8_t> bytes);

// Reads a whole picture from `path` ("-" is standard input); error messages start with the path.
Picture read_picture(const std::string& path);
Picture read_picture(std::istream& in);

}  // namespace host
