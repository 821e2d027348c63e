#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// The 240-dpi continuous-tone printer that scales the picture itself: a raster header gives the
// printed and the source size, then each source line comes as one grey or three light planes.
std::unique_ptr<VirtualPrinter> make_contone_pcl_printer(const PageSetup& setup);

}  // namespace printers
