#include "printers/virtual_printer.h"

#include "printers/band4_printer.h"
#include "printers/jx730_printer.h"
#include "printers/paintjet_printer.h"
#include "printers/separation_printer.h"

namespace printers {

std::unique_ptr<VirtualPrinter> make_virtual_printer(std::string_view module_name, const PageSetup& setup) {
  if (module_name == "drv_jx730") return make_jx730_printer(setup);
  if (module_name == "drv_paintjet") return make_paintjet_printer(setup);
  if (auto band4 = make_band4_printer(module_name, setup)) return band4;
  if (const SeparationFraming* framing = find_separation_framing(module_name))
    return make_separation_printer(*framing, setup);
  return nullptr;
}

}  // namespace printers
