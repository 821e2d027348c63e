/*
 * Tests how module files are found by name, opened as libraries and attached to a machine, and how
 * unsuitable ones are turned away. The usual path is find_module to a path, ModuleLibrary to an
 * image, then LoadedModule to join that image to a machine, where a HostBlock can call it. The
 * first tests work on the built modules in MODULE_DIR. The later ones use a fixture that fills a
 * scratch directory with copied or damaged files and makes it the working directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "driver_core/host_block.h"
#include "driver_core/module_library.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_pc.h"

using namespace driver;

TEST(ModuleLibrary, FindsLoadsAndRunsAModuleFileByName) {
  const std::vector<std::filesystem::path> dirs{MODULE_DIR};
  const auto file = find_module("drv_null", dirs);
  ModuleLibrary library(file);
  EXPECT_STREQ(library.image().name, "drv_null");

  test_support::TestPc pc;
  // Locals are destroyed in reverse order, so the module goes before the library whose image it
  // was made from.
  LoadedModule module(pc.machine, library.image());
  HostBlock block(pc.machine);
  EXPECT_EQ(block.call(module, DriverFunction::Describe), 1);
  EXPECT_EQ(block.view().x_resolution(), 100);

  const auto listed = list_module_files(dirs);
  // Whole paths are compared, so the listing has to build a path the same way find_module does.
  EXPECT_NE(std::find(listed.begin(), listed.end(), file), listed.end());
}

// A module's image says which board its printer needs: the interface card for drv_orvane alone.
TEST(ModuleLibrary, EveryModuleImageNamesTheBoardItsPrinterNeeds) {
  int looked_at = 0;
  for (const auto& file : list_module_files({MODULE_DIR})) {
    ModuleLibrary library(file);
    const std::string name = library.image().name;
    EXPECT_EQ(library.image().board,
              name == "drv_orvane" ? ModuleImage::Board::interface_card : ModuleImage::Board::none)
        << name;
    ++looked_at;
  }
  // Without this an empty listing would pass, since the loop would check nothing.
  EXPECT_GT(looked_at, 2);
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
  // Flipping one bit gives a different value whatever the fingerprint is. Each copy differs from
  // the real image in a single field, so each check is shown to refuse on its own.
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

namespace {

namespace fs = std::filesystem;

// A directory of the test's own, made the working directory while the test runs.
class ModuleDirectory : public testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("module_dir");
    dir_ = scratch_->path();
    previous_ = fs::current_path();
    fs::current_path(dir_);
    ::unsetenv("PRINTHOST_TEST_LIBRARY_LOADED");
  }
  void TearDown() override {
    // Steps out of the scratch directory before giving it up, so the process is not left in a
    // directory that may be gone.
    fs::current_path(previous_);
    scratch_.reset();
  }
  void put(const fs::path& from, const std::string& as) const { fs::copy_file(from, dir_ / as); }
  static bool library_code_ran() { return std::getenv("PRINTHOST_TEST_LIBRARY_LOADED") != nullptr; }

  // Optional so that SetUp and TearDown decide when it is created and destroyed.
  std::optional<test_support::ScratchDir> scratch_;
  fs::path dir_, previous_;
  const fs::path null_module = fs::path(MODULE_DIR) / "drv_null.so";
};

TEST_F(ModuleDirectory, ABareNameEndingInSoIsTheFileInTheWorkingDirectory) {
  // Named like a system library, so that the loader's own search would find that one instead.
  put(null_module, "libm.so");
  const fs::path file = find_module("libm.so", {});
  // Path equality compares the text, so a bare libm.so would fail here. The loader skips its own
  // search only when the name contains a slash.
  EXPECT_EQ(file, fs::path(".") / "libm.so");
  ModuleLibrary library(file);
  EXPECT_STREQ(library.image().name, "drv_null");
}

TEST_F(ModuleDirectory, OnlyFilesNamedLikeModulesAreListedOrFoundByName) {
  put(null_module, "drv_copy.so");
  put(null_module, "libcopy.so");
  put(null_module, "drv_Upper.so");
  const auto listed = list_module_files({dir_});
  // An assertion that ends the test, because listed[0] is read next.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].filename(), "drv_copy.so");
  EXPECT_THROW(find_module("libcopy", {dir_}), ModuleError);
  EXPECT_EQ(find_module("drv_copy", {dir_}), dir_ / "drv_copy.so");
}

TEST_F(ModuleDirectory, AFileWithoutTheEntryIsRefusedBeforeItsCodeRuns) {
  put(STARTUP_LIBRARY, "drv_impostor.so");
  {
    std::ofstream text(dir_ / "drv_text.so");
    text << "not a library at all";
  }
  {
    // An ELF header that promises a section table far past the end of the file.
    std::ifstream from(null_module, std::ios::binary);
    std::string bytes(64, '\0');
    from.read(bytes.data(), 64);
    // In a little-endian 64-bit header this is the offset's lowest byte, so the offset is at least
    // 127 whatever the other bytes hold, while the file has 64.
    bytes[0x28] = '\x7f';  // e_shoff
    std::ofstream cut(dir_ / "drv_cut.so", std::ios::binary);
    cut << bytes;
  }
  const struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"drv_impostor.so", "does not export driver_module_image"},
      {"drv_text.so", "is not a shared library"},
      {"drv_cut.so", "damaged section table"},
  };
  for (const auto& c : cases) {
    try {
      ModuleLibrary library(dir_ / c.file);
      // Records the failure without leaving the loop, so the remaining files are still tried.
      ADD_FAILURE() << c.file << " was loaded";
    } catch (const ModuleError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // Constructors run during loading, so a refusal that came only after opening the library would
  // have set the variable that SetUp cleared.
  EXPECT_FALSE(library_code_ran());
}

}  // namespace
