#pragma once
// Shared by the end-to-end tests: where the modules are, printing the chart through a module into
// its virtual printer, and measuring the printed page.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/job/description.h"
#include "host/job/job_options.h"
#include "host/picture/picture.h"
#include "printers/virtual_printer.h"
#include "samples/chart_layout.h"

namespace e2e {

// A folder for drive C: holding the card record the dialogue writes for these settings; made once
// per process and settings.
std::string card_drive_c(std::uint8_t printer, std::uint16_t base, std::uint8_t irq, std::uint8_t dma);

// True when the module file was built; tests of a module that is not there yet skip.
bool module_built(const std::string& module);

// True when Ghostscript (gs) can be run; the tests that compare with its renderings skip otherwise.
bool have_ghostscript();
// Runs a shell command with its output discarded; its exit status as std::system gives it.
int run_quietly(const std::string& command);

struct PrintedPage {
  printers::Page page;
  std::optional<printers::ProtocolError> error;
  std::vector<printers::ProtocolError> warnings;  // what the printer took but the paper could not show
  host::Description description;
  host::Size output;       // the printed size the host chose
  host::Position position;  // as written to the block
  int pass_count = 1;
};

// Every module of this build that takes a picture and has a virtual printer, by name.
std::vector<std::string> printing_modules();

// Prints `picture` through `module` with `options`, all passes, into the module's virtual printer.
PrintedPage print_through(const std::string& module, const host::Picture& picture, const host::JobOptions& options);

struct Mean {
  double red = 0, green = 0, blue = 0;
  double ink() const { return 255 - (red + green + blue) / 3; }
};
Mean mean_over(const printers::Page& page, const chart::PixelRect& area);

// The smallest rectangle holding every dark pixel: on a printed chart, its black frame.
chart::PixelRect dark_extent(const printers::Page& page);

}  // namespace e2e
