// The CUPS filter's raster reader: any bytes as a raster stream give pages whose lines read, or a
// PictureError in one line, never a crash, an access out of bounds, undefined behaviour or an
// allocation a header claims before it was checked. Each page reads a few lines and leaves the
// rest for the reader to skip, as a job that stopped early does.
#include <cstdint>
#include <memory>
#include <vector>

#include "host/cups/raster_pages.h"
#include "host/host_error.h"
#include "host/picture/picture_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!host::is_cups_raster({data, size})) return 0;
  try {
    host::RasterPages pages(-1, std::vector<std::uint8_t>(data, data + size));
    std::vector<std::uint8_t> line;
    for (int page = 0; page < 16; ++page) {
      std::unique_ptr<host::PictureReader> reader = pages.next();
      if (!reader) break;
      line.assign(3 * static_cast<std::size_t>(reader->width()), 0);
      for (int y = 0; y < reader->height() && y < 8; ++y) reader->read_line(line.data());
    }
  } catch (const host::PictureError&) {
  } catch (const host::HostError&) {
  }
  return 0;
}
