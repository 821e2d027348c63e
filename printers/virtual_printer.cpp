#include "printers/virtual_printer.h"

#include "printers/contone_fs_printer.h"
#include "printers/contone_pcl_printer.h"
#include "printers/jx730_printer.h"
#include "printers/paintjet_printer.h"
#include "printers/separation_printer.h"
#include "printers/tek4693_printer.h"

namespace printers {

std::unique_ptr<VirtualPrinter> make_virtual_printer(std::string_view module_name, const PageSetup& setup) {
  if (module_name == "drv_jx730") return make_jx730_printer(setup);
  if (module_name == "drv_paintjet") return make_paintjet_printer(setup);
  if (module_name == "drv_contone_fs") return make_contone_fs_printer(setup);
  if (module_name == "drv_contone_pcl") return make_contone_pcl_printer(setup);
  if (module_name == "drv_tek4693") return make_tek4693_printer(setup);
  if (const SeparationFraming* framing = find_separation_framing(module_name))
    return make_separation_printer(*framing, setup);
  return nullptr;
}

}  // namespace printers
