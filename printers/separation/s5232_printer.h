#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// The 300 dpi separation printer that takes counted raster lines from the left edge and ends
// every pass with ESC 03.
std::unique_ptr<VirtualPrinter> make_s5232_printer(const PageSetup& setup);

}  // namespace printers
