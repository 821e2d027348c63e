/*
 * Turns a planar picture into binary PPM: a short text header, then each row's three planes merged
 * into one reused buffer.
 */
#include "host/picture/pnm_writer.h"

#include <string>
#include <vector>

#include "host/picture/interleave.h"
#include "host/picture/picture_error.h"

namespace host {

void write_ppm(std::ostream& out, const Picture& picture) {
  const std::string header = "P6\n" + std::to_string(picture.width()) + " " + std::to_string(picture.height()) + "\n255\n";
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.width()) * 3);
  for (int y = 0; y < picture.height(); ++y) {
    merge_rgb(picture.plane(y, 0), picture.plane(y, 1), picture.plane(y, 2), picture.width(), row.data());
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  // A failed stream stays failed, so this one test after the flush also catches the unchecked
  // writes above.
  out.flush();
  if (!out) throw PictureError("cannot write PPM (output failed)");
}

}  // namespace host
