#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// The four-ink ink-jet at 180 dpi that takes its lines in groups of four.
std::unique_ptr<VirtualPrinter> make_jx730_printer(const PageSetup& setup);

}  // namespace printers
