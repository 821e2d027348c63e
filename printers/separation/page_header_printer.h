#pragma once
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

// How a page-header separation printer learns where its picture goes and how large it is.
enum class PageHeaderKind {
  ascii_fields,  // ESC Z, ESC N 01, then ESC I and the ink with decimal fields before every pass
  binary_words,  // ESC 4 and four 16-bit words once; the passes follow unannounced
};

// The separation printers that take bare raster lines announced by a page header.
std::unique_ptr<VirtualPrinter> make_page_header_printer(PageHeaderKind kind, const PageSetup& setup);

}  // namespace printers
