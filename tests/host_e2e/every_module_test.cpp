// Every module that is built has a virtual printer, and every virtual printer belongs to a module
// that is built: preview and the end-to-end tests can read every stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_core/module_library.h"
#include "printers/registry.h"

namespace {

std::vector<std::string> built_modules() {
  std::vector<std::string> names;
  for (const auto& file : driver::list_module_files({MODULE_DIR})) names.push_back(file.stem().string());
  return names;
}

TEST(EveryModule, HasAVirtualPrinter) {
  const auto modules = built_modules();
  ASSERT_FALSE(modules.empty());
  for (const auto& module : modules)
    EXPECT_NE(printers::make_virtual_printer(module, {.page_width = 64, .page_height = 8}), nullptr)
        << module << " has no virtual printer: register one in printers/registry.cpp";
}

TEST(EveryVirtualPrinter, BelongsToABuiltModule) {
  const auto modules = built_modules();
  for (std::string_view printer : printers::virtual_printer_modules())
    EXPECT_NE(std::find(modules.begin(), modules.end(), printer), modules.end()) << printer << " names no module file";
}

}  // namespace
