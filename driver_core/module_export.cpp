// The one symbol a loadable module file exports: it hands the loader the module's image.
#include "driver_core/module_image.h"

const driver::ModuleImage& DRIVER_MODULE_IMAGE_FN();

extern "C" __attribute__((visibility("default"))) const driver::ModuleImage* driver_module_image() {
  return &DRIVER_MODULE_IMAGE_FN();
}
