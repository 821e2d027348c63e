#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// The card printer's stream as the card received it: for every pass a page header (9B 50 00 04
// 00, the length in inches plus one, the pass flags, 00) and its raster lines, each a block of the
// whole page line, passes separated by 9B 57 00 00, the job ended by 04. The blocks carry no
// length: a line is the page width rounded up to 16 dots, so the setup's page width must be the
// paper the job was printed on.
std::unique_ptr<VirtualPrinter> make_orvane_printer(const PageSetup& setup);

}  // namespace printers
