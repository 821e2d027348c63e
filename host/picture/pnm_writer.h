#pragma once
// Binary PPM (P6, maxval 255) writer.
#include <ostream>

#include "host/picture/picture.h"

namespace host {

void write_ppm(std::ostream& out, const Picture& picture);

}  // namespace host
