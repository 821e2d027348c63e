#pragma once
// Which virtual printer reads the stream of which module.
#include <memory>
#include <string_view>
#include <vector>

#include "printers/virtual_printer.h"

namespace printers {

// The virtual printer for the printer a module drives, or nullptr when there is none. It reads a
// stream as the jobs it holds one after another, a page each (see VirtualPrinter::take_page).
std::unique_ptr<VirtualPrinter> make_virtual_printer(std::string_view module_name, const PageSetup& setup);

// The printer of one job of that module: it reads the whole stream as one page, and says where
// the stream goes on past the job's end.
std::unique_ptr<VirtualPrinter> make_job_printer(std::string_view module_name, const PageSetup& setup);

// The modules that have a virtual printer.
std::vector<std::string_view> virtual_printer_modules();

}  // namespace printers
