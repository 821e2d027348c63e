#pragma once
// A stream file (or standard input, "-") fed to a virtual printer a block at a time: the stream is
// never held whole, and each page goes to `page_done` as its job ends (until the printer finds a
// fault), so no more than one page is held beside the job being read.
#include <cstdint>
#include <functional>
#include <string>

#include "printers/virtual_printer.h"

namespace host {

// Returns the bytes fed; throws HostError (bad input) when the stream cannot be read.
std::uint64_t feed_stream(const std::string& path, printers::VirtualPrinter& printer,
                          const std::function<void(printers::Page)>& page_done);

}  // namespace host
