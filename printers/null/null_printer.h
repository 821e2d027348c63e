#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// The printer of the module that prints nothing: it takes no bytes and gives a blank page of the
// described size, so every module's stream, even an empty one, has a printer to read it.
std::unique_ptr<VirtualPrinter> make_null_printer(const PageSetup& setup);

}  // namespace printers
