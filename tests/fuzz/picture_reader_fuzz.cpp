// Every picture reader, through the entry that tells the format from the first bytes: any bytes
// give a picture or a PictureError, never a crash or an access out of bounds.
#include <span>

#include "host/picture/picture_error.h"
#include "host/picture/read_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const host::Picture picture = host::decode_picture(std::span<const std::uint8_t>(data, size));
    (void)picture;
  } catch (const host::PictureError&) {
  }
  return 0;
}
