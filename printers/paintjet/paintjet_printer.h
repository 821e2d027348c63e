#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// The escape-sequence raster ink-jet at 180 dpi: one plane (black dots) or three light planes, as
// our module sends them and as other drivers for the printer do (compressed rows, page ejects).
std::unique_ptr<VirtualPrinter> make_paintjet_printer(const PageSetup& setup);

}  // namespace printers
