#include "printers/registry.h"

#include "printers/banded/band4_printer.h"
#include "printers/banded/jx730_printer.h"
#include "printers/contone/contone_fs_printer.h"
#include "printers/contone/contone_pcl_printer.h"
#include "printers/contone/tek4693_printer.h"
#include "printers/dotmatrix/dotmatrix_printer.h"
#include "printers/null/null_printer.h"
#include "printers/paintjet/paintjet_printer.h"
#include "printers/separation/orvane_printer.h"
#include "printers/separation/page_header_printer.h"
#include "printers/separation/s5232_printer.h"
#include "printers/separation/separation_printer.h"

namespace printers {
namespace {

using MakePrinter = std::unique_ptr<VirtualPrinter> (*)(const PageSetup&);

struct RegisteredPrinter {
  std::string_view module;
  MakePrinter make;
};

// Every module's printer, by module name. The separation printers share one decoder and are
// listed by their framings.
constexpr RegisteredPrinter registered_printers[] = {
    {"drv_null", make_null_printer},
    {"drv_jx730", make_jx730_printer},
    {"drv_paintjet", make_paintjet_printer},
    {"drv_dotmatrix", make_dotmatrix_printer},
    {"drv_orvane", make_orvane_printer},
    {"drv_band4g", [](const PageSetup& s) { return make_band4_printer("drv_band4g", s); }},
    {"drv_band4i", [](const PageSetup& s) { return make_band4_printer("drv_band4i", s); }},
    {"drv_s5232", make_s5232_printer},
    {"drv_sep300_ascii", [](const PageSetup& s) { return make_page_header_printer(PageHeaderKind::ascii_fields, s); }},
    {"drv_sep203_word", [](const PageSetup& s) { return make_page_header_printer(PageHeaderKind::binary_words, s); }},
    {"drv_contone_fs", make_contone_fs_printer},
    {"drv_contone_pcl", make_contone_pcl_printer},
    {"drv_tek4693", make_tek4693_printer},
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_virtual_printer(std::string_view module_name, const PageSetup& setup) {
  for (const auto& r : registered_printers)
    if (r.module == module_name) return r.make(setup);
  if (const SeparationFraming* framing = find_separation_framing(module_name))
    return make_separation_printer(*framing, setup);
  return nullptr;
}

std::vector<std::string_view> virtual_printer_modules() {
  std::vector<std::string_view> modules;
  for (const auto& r : registered_printers) modules.push_back(r.module);
  for (const auto& f : separation_framings) modules.push_back(f.module);
  return modules;
}

}  // namespace printers
