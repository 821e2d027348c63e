// The four-ink 180 dpi ink-jet: ESC 'I' ink blocks as wide as the page, ESC 'A' group advance.
#include "printers/banded/jx730_printer.h"

#include "printers/banded/banded_ink_printer.h"

namespace printers {

std::unique_ptr<VirtualPrinter> make_jx730_printer(const PageSetup& setup) {
  static constexpr BandedInkStream stream{.block_command = 'I', .space_after_count = false, .advance_command = 'A',
                                          .advance_argument = 0, .dpi = 180, .row_bytes = 0, .group = "group",
                                          .advance = "group advance ESC 'A'"};
  return make_banded_ink_printer(stream, setup);
}

}  // namespace printers
