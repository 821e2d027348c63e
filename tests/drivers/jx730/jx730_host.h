#pragma once
#include "tests/support/single_pass_host.h"

const driver::ModuleImage& drv_jx730_image();

namespace jx730_test {

using namespace single_pass_test;

struct Jx730Host : SinglePassHost {
  Jx730Host() : SinglePassHost(drv_jx730_image()) {}
};

}  // namespace jx730_test
