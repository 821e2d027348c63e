/*
 * Picks the printer model for a driver module by exact name, trying the individually built
 * printers before the shared framing table.
 */
#include "printers/virtual_printer.h"

#include "printers/jx730_printer.h"
#include "printers/page_header_printer.h"
#include "printers/paintjet_printer.h"
#include "printers/s5232_printer.h"
#include "printers/separation_printer.h"

namespace printers {

std::unique_ptr<VirtualPrinter> make_virtual_printer(std::string_view module_name, const PageSetup& setup) {
  if (module_name == "drv_jx730") return make_jx730_printer(setup);
  if (module_name == "drv_paintjet") return make_paintjet_printer(setup);
  if (module_name == "drv_s5232") return make_s5232_printer(setup);
  if (module_name == "drv_sep300_ascii") return make_page_header_printer(PageHeaderKind::ascii_fields, setup);
  if (module_name == "drv_sep203_word") return make_page_header_printer(PageHeaderKind::binary_words, setup);
  // The printer keeps a reference to this entry, which stays valid because the table has static
  // storage.
  if (const SeparationFraming* framing = find_separation_framing(module_name))
    return make_separation_printer(*framing, setup);
  // Null means only an unknown name; an unsupported pass count such as 2 still yields a separation
  // printer, with error() already set.
  return nullptr;
}

}  // namespace printers
