// The banded four-ink printer: records of exactly one 1024-dot row of one ink, four dot rows to a
// band. Its two command sets differ only in the letters of the commands and a space after the count.
#include "printers/banded/band4_printer.h"

#include "printers/banded/banded_ink_printer.h"

namespace printers {
namespace {

constexpr int dpi = 120;
constexpr int row_bytes = 128;

// ESC 'g' code '128' ' ' data; ESC 'k' '1' prints the band.
constexpr BandedInkStream band4g{.block_command = 'g', .space_after_count = true, .advance_command = 'k',
                                 .advance_argument = '1', .dpi = dpi, .row_bytes = row_bytes, .group = "band",
                                 .advance = "band end ESC 'k' '1'"};
// ESC 'I' code '128' data; ESC 'A' prints the band.
constexpr BandedInkStream band4i{.block_command = 'I', .space_after_count = false, .advance_command = 'A',
                                 .advance_argument = 0, .dpi = dpi, .row_bytes = row_bytes, .group = "band",
                                 .advance = "band end ESC 'A'"};

}  // namespace

std::unique_ptr<VirtualPrinter> make_band4_printer(std::string_view module_name, const PageSetup& setup) {
  if (module_name == "drv_band4g") return make_banded_ink_printer(band4g, setup);
  if (module_name == "drv_band4i") return make_banded_ink_printer(band4i, setup);
  return nullptr;
}

}  // namespace printers
