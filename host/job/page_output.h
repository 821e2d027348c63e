#pragma once
// What preview and serve share: the page a module's printer prints on, and a printed page
// written out as a PNG.
#include <string>
#include <vector>

#include "host/job/job_options.h"
#include "host/output/output_file.h"
#include "printers/virtual_printer.h"

namespace host {

struct PrinterPage {
  std::string module;  // the module's own name, whatever name or path found it
  printers::PageSetup setup;
  // The paper entries the module offers a choice of, by index (empty when it offers none), and
  // the one chosen.
  std::vector<std::string> papers;
  int paper = 0;
};

// The page and resolution that the module `name_or_path` describes, with the paper the options
// choose. Throws HostError (bad input) for an unknown module or a paper it does not offer.
PrinterPage describe_printer_page(const std::string& name_or_path, const JobOptions& options);

// Writes `page` as a PNG into `file`, uncommitted; throws HostError naming the file when the PNG
// cannot be written.
void write_png_of_page(const printers::Page& page, OutputFile& file);
// The same, and commits the file.
void write_page_png(const printers::Page& page, OutputFile& file);

}  // namespace host
