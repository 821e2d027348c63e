#pragma once
// Loadable module files: finding a module by name in the module directories or by path, and
// opening it to get its ModuleImage.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver_core/module_image.h"

namespace driver {

// The exported entry symbol of every module file.
constexpr const char* kModuleEntrySymbol = "driver_module_image";
constexpr const char* kModuleSuffix = ".so";

class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ModuleLibrary {
 public:
  // Opens a module file; throws ModuleError with a readable reason.
  explicit ModuleLibrary(const std::filesystem::path& file);
  ~ModuleLibrary();
  ModuleLibrary(ModuleLibrary&& other) noexcept;
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(ModuleLibrary&&) = delete;

  const ModuleImage& image() const { return *image_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  void* handle_ = nullptr;
  const ModuleImage* image_ = nullptr;
};

// The directories searched for modules: $PRINTHOST_MODULE_PATH (colon-separated), then the
// modules/ directory beside the running program and beside its parent directory (a build), then
// where an installed program finds them (PREFIX/lib/printhost/modules).
std::vector<std::filesystem::path> default_module_dirs();

// True for a name a module file may have in a module directory: drv_ and then lower-case
// letters, digits and underscores.
bool is_module_name(std::string_view name);

// A name containing a '/' or ending in .so is a path (one without a slash is taken in the working
// directory); anything else must be a module name and is looked up as NAME.so in `dirs`. Throws
// ModuleError naming what was searched.
std::filesystem::path find_module(std::string_view name_or_path, const std::vector<std::filesystem::path>& dirs);

// Every file named like a module in `dirs`, first occurrence of each name, sorted by name.
std::vector<std::filesystem::path> list_module_files(const std::vector<std::filesystem::path>& dirs);

}  // namespace driver
