#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// The 160-dpi continuous-tone printer: an image of three 8-bit light planes per line, placed and
// sized by its header.
std::unique_ptr<VirtualPrinter> make_contone_fs_printer(const PageSetup& setup);

}  // namespace printers
