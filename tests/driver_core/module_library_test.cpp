#include <gtest/gtest.h>

#include "driver_core/host_block.h"
#include "driver_core/module_library.h"
#include "tests/support/test_pc.h"

using namespace driver;

TEST(ModuleLibrary, FindsLoadsAndRunsAModuleFileByName) {
  const std::vector<std::filesystem::path> dirs{MODULE_DIR};
  const auto file = find_module("drv_null", dirs);
  ModuleLibrary library(file);
  EXPECT_STREQ(library.image().name, "drv_null");

  test_support::TestPc pc;
  LoadedModule module(pc.machine, library.image());
  HostBlock block(pc.machine);
  EXPECT_EQ(block.call(module, DriverFunction::Describe), 1);
  EXPECT_EQ(block.view().x_resolution(), 100);

  const auto listed = list_module_files(dirs);
  EXPECT_NE(std::find(listed.begin(), listed.end(), file), listed.end());
}

TEST(ModuleLibrary, ExplainsWhatItCouldNotFind) {
  try {
    find_module("drv_nonesuch", {MODULE_DIR});
    FAIL() << "an unknown module was found";
  } catch (const ModuleError& e) {
    EXPECT_NE(std::string(e.what()).find("unknown module drv_nonesuch"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ModuleLibrary("/nonexistent/drv_x.so"), ModuleError);
  EXPECT_THROW(find_module("./no/such/module.so", {}), ModuleError);
}

TEST(ModuleLibrary, RefusesAModuleBuiltAgainstOtherMachineServices) {
  ModuleLibrary library(find_module("drv_null", {MODULE_DIR}));
  test_support::TestPc pc;
  ModuleImage other_layout = library.image();
  other_layout.services_layout ^= 1;
  ModuleImage other_abi = library.image();
  other_abi.abi_version += 1;
  for (const ModuleImage* image : {&other_layout, &other_abi}) {
    EXPECT_FALSE(compatible(*image));
    EXPECT_THROW(LoadedModule(pc.machine, *image), std::runtime_error);
  }
  // The fingerprint covers what modules reach, not the board: a machine with a card is the same.
  platform::Machine with_card(platform::BoardDescription{.interface_cards = {{.base = 0x2A8, .irq = 10, .dma_channel = 5}}});
  EXPECT_NO_THROW(LoadedModule(with_card, library.image()));
}
