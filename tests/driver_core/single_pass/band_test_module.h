#pragma once
// A banded black printer built on the single-pass frame for tests (not shipped): every eight
// printed lines go out as one band of column bytes, ESC 'L' nL nH, the columns as one burst past
// the printer BIOS, CR LF; BeginJob resets the printer with ESC '@', EndJob sends the open band
// and a form feed.
#include "driver_core/module_image.h"

namespace band_test {

const driver::ModuleImage& image();

}  // namespace band_test
