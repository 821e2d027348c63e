#include "printers/virtual_printer.h"

#include <gtest/gtest.h>

namespace printers {
namespace {

TEST(MakeVirtualPrinter, ServesEachModuleWithAPrinter) {
  const PageSetup setup{.page_width = 1440, .page_height = 1710, .x_resolution = 180, .y_resolution = 180, .pass_count = 1};
  for (const char* module : {"drv_jx730", "drv_paintjet", "drv_sep300_4paper", "drv_sep300_3320", "drv_sep300_2592",
                             "drv_sep200_2048", "drv_sep203_1728", "drv_sep200_1600"}) {
    auto printer = make_virtual_printer(module, setup);
    ASSERT_NE(printer, nullptr) << module;
    EXPECT_FALSE(printer->error()) << module;
  }
  for (const char* module : {"drv_null", "drv_tek4693", "", "drv_jx73"}) EXPECT_EQ(make_virtual_printer(module, setup), nullptr) << module;
}

}  // namespace
}  // namespace printers
