#pragma once
// Reads a shared library's dynamic symbol table straight from the file, without loading it: a
// file is opened as a module only when it exports the module entry, so that no other library's
// start-up code ever runs in the host.
#include <filesystem>
#include <string>
#include <string_view>

namespace driver {

struct SymbolCheck {
  bool found = false;
  std::string why_not;  // when not found: what the file is or lacks, for the message
};

// Whether `file`, a 64-bit little-endian ELF shared object, defines `symbol` in its dynamic
// symbol table. Every offset and size in the file is checked against the file before it is used.
SymbolCheck exports_dynamic_symbol(const std::filesystem::path& file, std::string_view symbol);

}  // namespace driver
