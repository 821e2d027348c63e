#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// The packet-protocol colour printer: a print request with the picture's width, its lines per
// page and its pixel shape, then one packet of samples per line; the printer scales the picture
// to the page as the request says.
std::unique_ptr<VirtualPrinter> make_tek4693_printer(const PageSetup& setup);

}  // namespace printers
