#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// The black dot-matrix printer of 8- and 9-pin bit-image graphics: a print head of pins 1/72 inch
// apart, columns at 60 to 240 per inch, the paper fed in 1/216 inch.
std::unique_ptr<VirtualPrinter> make_dotmatrix_printer(const PageSetup& setup);

}  // namespace printers
