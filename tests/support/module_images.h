#pragma once
// The image functions of the modules, for tests that link a module directly instead of loading
// its file. A test links the static library of each module it names.
#include "driver_core/module_image.h"

const driver::ModuleImage& drv_null_image();
const driver::ModuleImage& drv_jx730_image();
const driver::ModuleImage& drv_paintjet_image();
const driver::ModuleImage& drv_sep300_4paper_image();
const driver::ModuleImage& drv_sep300_3320_image();
const driver::ModuleImage& drv_sep300_2592_image();
const driver::ModuleImage& drv_sep200_2048_image();
const driver::ModuleImage& drv_sep203_1728_image();
const driver::ModuleImage& drv_sep200_1600_image();
const driver::ModuleImage& drv_orvane_image();
const driver::ModuleImage& drv_band4g_image();
const driver::ModuleImage& drv_band4i_image();
const driver::ModuleImage& drv_s5232_image();
const driver::ModuleImage& drv_sep300_ascii_image();
const driver::ModuleImage& drv_sep203_word_image();
const driver::ModuleImage& drv_contone_fs_image();
const driver::ModuleImage& drv_contone_pcl_image();
const driver::ModuleImage& drv_tek4693_image();
const driver::ModuleImage& drv_dotmatrix_image();
