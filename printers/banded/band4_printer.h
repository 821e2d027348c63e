#pragma once
#include <memory>
#include <string_view>

#include "printers/virtual_printer.h"

namespace printers {

// The banded four-ink printer at 120 dpi, in the command set of the module that drives it
// (drv_band4g or drv_band4i); nullptr for any other module.
std::unique_ptr<VirtualPrinter> make_band4_printer(std::string_view module_name, const PageSetup& setup);

}  // namespace printers
