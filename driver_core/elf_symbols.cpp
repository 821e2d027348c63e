/*
 * Walks an ELF file from its header to the section table, then to the dynamic symbols and their
 * names, and answers whether a function is defined there. FileBytes does the reading and refuses
 * ranges outside the file. The order matters, because each step takes its offsets and sizes from
 * the piece read before it. The first failed check ends the search with a phrase that can follow
 * the file's name in a message.
 */
#include "driver_core/elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace driver {
namespace {

// Section contents larger than this are not a module's.
constexpr std::uint64_t kMaxSection = std::uint64_t{64} << 20;

class FileBytes {
 public:
  explicit FileBytes(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<std::uint64_t>(in_.tellg());
    }
  }
  bool open() const { return static_cast<bool>(in_); }
  // Reads [offset, offset + count) when it lies inside the file.
  bool read(std::uint64_t offset, void* into, std::uint64_t count) {
    // Subtracting instead of adding keeps a huge count from wrapping round: in a 100-byte file,
    // offset 90 with count 20 fails because 20 > 10.
    if (offset > size_ || count > size_ - offset) return false;
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
    return static_cast<bool>(in_);
  }
  bool read(std::uint64_t offset, std::vector<char>& into, std::uint64_t count) {
    // Tested before the resize, so that a damaged size field cannot demand an enormous allocation.
    if (count > kMaxSection) return false;
    into.resize(count);
    return read(offset, into.data(), count);
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

SymbolCheck no(std::string why) { return {false, std::move(why)}; }

}  // namespace

SymbolCheck exports_dynamic_symbol(const std::filesystem::path& file, std::string_view symbol) {
  FileBytes bytes(file);
  if (!bytes.open()) return no("cannot be read");
  Elf64_Ehdr header{};
  if (!bytes.read(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return no("is not a shared library");
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_type != ET_DYN)
    return no("is not a shared library for this machine");
  // The table is read below as an array of Elf64_Shdr, so the file's entry size must match
  // exactly.
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0) return no("has no section table");

  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!bytes.read(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return no("has a damaged section table");
  for (const Elf64_Shdr& table : sections) {
    if (table.sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol section sh_link is the index of its string table, so it is bounded
    // before it is used as an index.
    if (table.sh_entsize != sizeof(Elf64_Sym) || table.sh_link >= sections.size()) return no("has a damaged symbol table");
    const Elf64_Shdr& names_section = sections[table.sh_link];
    std::vector<char> symbols, names;
    if (!bytes.read(table.sh_offset, symbols, table.sh_size) ||
        !bytes.read(names_section.sh_offset, names, names_section.sh_size))
      return no("has a damaged symbol table");
    // A trailing partial entry is skipped: with 24-byte entries, 50 bytes yield those at 0 and 24
    // only.
    for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.size(); at += sizeof(Elf64_Sym)) {
      Elf64_Sym entry{};
      std::memcpy(&entry, symbols.data() + at, sizeof entry);
      // An entry without a section is an import that the library itself needs, not something it
      // exports.
      if (entry.st_shndx == SHN_UNDEF || entry.st_name >= names.size()) continue;
      const unsigned bind = ELF64_ST_BIND(entry.st_info), type = ELF64_ST_TYPE(entry.st_info);
      if ((bind != STB_GLOBAL && bind != STB_WEAK) || type != STT_FUNC) continue;
      const char* name = names.data() + entry.st_name;
      const std::size_t room = names.size() - entry.st_name;
      // The strict comparison leaves room for the NUL, so a 4-character symbol needs at least 5
      // bytes. Testing that NUL also rejects longer names that merely begin with the symbol.
      if (symbol.size() < room && std::memcmp(name, symbol.data(), symbol.size()) == 0 && name[symbol.size()] == '\0')
        return {true, {}};
    }
  }
  return no("does not export " + std::string(symbol));
}

}  // namespace driver
