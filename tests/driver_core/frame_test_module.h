#pragma once
// A small module built on the frame, for testing the entry and dispatch: a table over the codes,
// two option lists, a line buffer, the error message, in either block form.
#include "driver_core/module_image.h"

namespace frame_test {

const driver::ModuleImage& image(driver::BlockForm form);

}  // namespace frame_test
