/*
 * Ties the shared single-pass test host to the JX-730 module image and re-exports its names.
 */
#pragma once
#include "tests/support/module_images.h"
#include "tests/support/single_pass_host.h"

namespace jx730_test {

using namespace single_pass_test;

struct Jx730Host : SinglePassHost {
  Jx730Host() : SinglePassHost(drv_jx730_image()) {}
};

}  // namespace jx730_test
