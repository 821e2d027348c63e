#pragma once
// A picture read line by line from the top, as the job asks for it: only the header is read when
// the reader opens, then each line costs one row of the file. Lines come in the layout of a
// module's line buffer (red, green and blue planes of `width` light values each).
#include <cstdint>
#include <memory>
#include <string>

#include "host/picture/input.h"

namespace host {

class PictureReader {
 public:
  virtual ~PictureReader() = default;
  int width() const { return width_; }
  int height() const { return height_; }
  // Something the user should know about the file, or empty ("3 pages: the first is printed").
  const std::string& note() const { return note_; }
  // The next line into `line` (3 * width bytes). Throws PictureError when the file ends early or
  // is damaged there.
  virtual void read_line(std::uint8_t* line) = 0;

 protected:
  int width_ = 0;
  int height_ = 0;
  std::string note_;
};

// One opener per format; each reads the header from `input`, which must outlive the reader.
std::unique_ptr<PictureReader> open_pnm(Input& input);
std::unique_ptr<PictureReader> open_png(Input& input);
std::unique_ptr<PictureReader> open_jpeg(Input& input);
std::unique_ptr<PictureReader> open_tiff(Input& input);

// The reader for whatever kind of picture the first bytes show. Throws PictureError.
std::unique_ptr<PictureReader> open_picture(Input& input);

}  // namespace host
