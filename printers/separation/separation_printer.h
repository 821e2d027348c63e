#pragma once
#include <memory>

#include "printers/separation/separation_framing.h"
#include "printers/virtual_printer.h"

namespace printers {

// A printer that lays one ink over the whole page per pass, framed as `framing` says. The ink of
// each pass follows the job's pass count: 1 black; 3 yellow, magenta, cyan; 4 the same and black.
// With a setup pass count of 0 the printer counts the passes the stream holds.
std::unique_ptr<VirtualPrinter> make_separation_printer(const SeparationFraming& framing, const PageSetup& setup);

}  // namespace printers
