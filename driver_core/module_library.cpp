#include "driver_core/module_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

namespace driver {

namespace fs = std::filesystem;

ModuleLibrary::ModuleLibrary(const fs::path& file) : file_(file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw ModuleError("no module file " + file.string());
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw ModuleError("cannot load module " + file.string() + ": " + dlerror());
  using EntryFn = const ModuleImage* (*)();
  auto entry = reinterpret_cast<EntryFn>(dlsym(handle_, kModuleEntrySymbol));
  const ModuleImage* image = entry ? entry() : nullptr;
  if (!image || !compatible(*image)) {
    dlclose(handle_);
    handle_ = nullptr;
    throw ModuleError(file.string() + (image ? " was built for another module interface" : " is not a driver module"));
  }
  image_ = image;
}

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept
    : file_(std::move(other.file_)), handle_(other.handle_), image_(other.image_) {
  other.handle_ = nullptr;
  other.image_ = nullptr;
}

ModuleLibrary::~ModuleLibrary() {
  if (handle_) dlclose(handle_);
}

std::vector<fs::path> default_module_dirs() {
  std::vector<fs::path> dirs;
  if (const char* env = std::getenv("PRINTHOST_MODULE_PATH")) {
    std::string_view rest(env);
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const auto part = rest.substr(0, colon);
      if (!part.empty()) dirs.emplace_back(part);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    dirs.push_back(self.parent_path() / "modules");
    dirs.push_back(self.parent_path().parent_path() / "modules");
    // Installed: PREFIX/bin/printhost and PREFIX/lib/cups/filter/printhost-cups beside
    // PREFIX/lib/printhost/modules.
    dirs.push_back(self.parent_path().parent_path() / "lib/printhost/modules");
    dirs.push_back(self.parent_path().parent_path().parent_path() / "printhost/modules");
  }
  return dirs;
}

fs::path find_module(std::string_view name_or_path, const std::vector<fs::path>& dirs) {
  const std::string name(name_or_path);
  const bool is_path = name.find('/') != std::string::npos ||
                       (name.size() > 3 && name.compare(name.size() - 3, 3, kModuleSuffix) == 0);
  if (is_path) {
    if (!fs::is_regular_file(name)) throw ModuleError("no module file " + name);
    return name;
  }
  std::string searched;
  for (const auto& d : dirs) {
    const fs::path candidate = d / (name + kModuleSuffix);
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
    searched += (searched.empty() ? "" : ", ") + d.string();
  }
  throw ModuleError("unknown module " + name + " (searched " + (searched.empty() ? "no directory" : searched) + ")");
}

std::vector<fs::path> list_module_files(const std::vector<fs::path>& dirs) {
  std::map<std::string, fs::path> found;
  for (const auto& d : dirs) {
    std::error_code ec;
    for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.extension() == kModuleSuffix && it->is_regular_file(ec)) found.emplace(p.stem().string(), p);
    }
  }
  std::vector<fs::path> files;
  for (auto& [name, path] : found) files.push_back(path);
  return files;
}

}  // namespace driver
