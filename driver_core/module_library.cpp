/*
 * Turns a module's name or path into an opened library whose image the host can use. A name is
 * resolved against an ordered list of directories, where the earliest match wins, and the
 * resulting path goes to the constructor, which checks the file before loading it and the image
 * after. The object then owns the loader handle until it is destroyed, so a reference to the image
 * must not outlive it. Failures to find or open a module surface as ModuleError.
 */
#include "driver_core/module_library.h"

#include <dlfcn.h>

#include "driver_core/elf_symbols.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <system_error>

namespace driver {

namespace fs = std::filesystem;

ModuleLibrary::ModuleLibrary(const fs::path& file) : file_(file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw ModuleError("no module file " + file.string());
  // Only a file that exports the entry is loaded: loading runs a library's start-up code.
  if (const SymbolCheck check = exports_dynamic_symbol(file, kModuleEntrySymbol); !check.found)
    throw ModuleError(file.string() + " is not a driver module: it " + check.why_not);
  // A name without a slash would be searched for in the system's library path.
  const fs::path exact = file.has_parent_path() ? file : fs::path(".") / file;
  // RTLD_NOW makes an unresolved symbol fail here instead of at some later call. RTLD_LOCAL keeps
  // the entry symbol, which has the same name in every module, from serving other libraries'
  // lookups.
  handle_ = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw ModuleError("cannot load module " + file.string() + ": " + dlerror());
  using EntryFn = const ModuleImage* (*)();
  auto entry = reinterpret_cast<EntryFn>(dlsym(handle_, kModuleEntrySymbol));
  const ModuleImage* image = entry ? entry() : nullptr;
  if (!image || !compatible(*image)) {
    // The destructor does not run when a constructor throws, so the handle is released here. After
    // this, image is only tested for null, never read through.
    dlclose(handle_);
    handle_ = nullptr;
    throw ModuleError(file.string() + (image ? " was built for another module interface" : " is not a driver module"));
  }
  image_ = image;
}

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept
    : file_(std::move(other.file_)), handle_(other.handle_), image_(other.image_) {
  // Leaves a single owner: the moved-from object closes nothing, and its image() must no longer be
  // called.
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
      // Must precede the removal below: npos + 1 wraps to 0, which would remove nothing and loop
      // forever. For "a::b" the parts are "a", "" and "b", and the empty one is skipped.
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
    // For PREFIX/lib/cups/filter/printhost-cups, three parents up is PREFIX/lib, giving
    // PREFIX/lib/printhost/modules.
    dirs.push_back(self.parent_path().parent_path().parent_path() / "printhost/modules");
  }
  return dirs;
}

bool is_module_name(std::string_view name) {
  constexpr std::string_view prefix = "drv_";
  // The bare prefix is refused too: at least one character must follow it.
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

fs::path find_module(std::string_view name_or_path, const std::vector<fs::path>& dirs) {
  const std::string name(name_or_path);
  const bool is_path = name.find('/') != std::string::npos || name.ends_with(kModuleSuffix);
  if (is_path) {
    if (!fs::is_regular_file(name)) throw ModuleError("no module file " + name);
    // Kept as a path: the bare name of a library would send the loader to the system's.
    return name.find('/') != std::string::npos ? fs::path(name) : fs::path(".") / name;
  }
  if (!is_module_name(name))
    throw ModuleError("unknown module " + name + " (a module's name starts with drv_; give a path for any other file)");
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
  // The map sorts by name, and emplace leaves an existing entry alone, so the earlier directory
  // wins as in find_module.
  std::map<std::string, fs::path> found;
  for (const auto& d : dirs) {
    std::error_code ec;
    for (fs::directory_iterator it(d, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (p.extension() == kModuleSuffix && is_module_name(p.stem().string()) && it->is_regular_file(ec))
        found.emplace(p.stem().string(), p);
    }
  }
  std::vector<fs::path> files;
  for (auto& [name, path] : found) files.push_back(path);
  return files;
}

}  // namespace driver
