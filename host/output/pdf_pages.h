#pragma once
// Printed pages as the pages of one PDF, drawn through cairo. Each PDF page has the paper's
// physical size (dots / dpi * 72 points each way), so a page of non-square dots, such as the
// 120 x 72 dpi dot-matrix page, shows in its true proportions; the dots themselves go in as an
// image of the page's own pixels, scaled without interpolation and compressed losslessly.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/output/output_file.h"
#include "printers/virtual_printer.h"

namespace host {

// The size of `page` on paper, in PDF points (1/72 inch).
struct PaperPoints {
  double width = 0;
  double height = 0;
};
PaperPoints paper_points(const printers::Page& page);

// An open PDF written into `file`'s descriptor, one page per add_page. finish() ends the
// document and commits the file; a PdfPages dropped before finish() leaves the file uncommitted
// (the OutputFile's own destructor then removes its temporary), so the file must outlive it.
// Throws HostError naming the file when cairo cannot write.
class PdfPages {
 public:
  explicit PdfPages(OutputFile& file);
  // Into `write` instead, which takes each block of the PDF and returns false when it cannot;
  // messages call the output `shown`. finish() commits nothing.
  PdfPages(std::function<bool(const unsigned char*, std::size_t)> write, std::string shown);
  ~PdfPages();
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  void add_page(const printers::Page& page);
  void finish();
  // Ends the document and leaves the file for the caller to commit (under a name of its own).
  void finish_uncommitted();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether `path` names a PDF: it ends in .pdf, in any case.
bool names_a_pdf(const std::string& path);

// Every page of `pages` as one PDF into `file`, committed. Throws HostError.
void write_pdf_pages(const std::vector<printers::Page>& pages, OutputFile& file);

}  // namespace host
