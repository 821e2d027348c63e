#pragma once
// 8-bit RGB PNG writer on libspng, fed one row at a time so that a page never needs a second
// copy in memory. Throws PictureError.
#include <cstdint>
#include <memory>
#include <ostream>

#include "host/picture/picture.h"

namespace host {

// The dots per inch a PNG records (its pHYs chunk), so that a viewer that honours it shows a page
// of non-square dots in its true proportions; 0 records none.
struct PngDensity {
  int x_dpi = 0;
  int y_dpi = 0;
};

class PngWriter {
 public:
  PngWriter(std::ostream& out, int width, int height, PngDensity density = {});
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Rows from the top; `rgb` holds width interleaved red, green, blue samples.
  void write_row(const std::uint8_t* rgb);
  // After the last row: checks that every row came and that the stream took every byte.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A whole picture held as interleaved rows (`rgb` is width * height * 3 bytes); a picture of at
// most 256 colours is written with a palette.
void write_png_rgb(std::ostream& out, int width, int height, const std::uint8_t* rgb, PngDensity density = {});
// A picture in line-buffer layout.
void write_png(std::ostream& out, const Picture& picture);

}  // namespace host
