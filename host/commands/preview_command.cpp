#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/commands/commands.h"
#include "host/commands/stream_feed.h"
#include "host/host_error.h"
#include "host/job/page_output.h"
#include "host/output/output_file.h"
#include "host/output/pdf_pages.h"
#include "printers/registry.h"

namespace host {
namespace {

std::string preview_path(const PreviewRequest& request) {
  if (request.output) return refuse_terminal_output(*request.output, "PNG");
  if (request.stream != "-") return replace_extension(request.stream, ".preview.png");
  if (isatty(STDOUT_FILENO)) throw bad_input("the stream comes from standard input: say where the PNG goes with -o");
  return "-";
}

// `path` numbered for page `number` of several: OUT.png gives OUT-1.png, OUT-2.png, ...
std::string numbered_path(const std::string& path, std::size_t number) {
  const std::filesystem::path p(path);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(number) + p.extension().string())).string();
}

// The pages of one preview, written all or not at all. A stream of one page goes to `path`; of
// several, to `path` numbered. The first page waits in memory until the second shows there are
// several (it then goes to its numbered file); every later page is written as it comes, so no
// more than one page is held beside the job being read. Nothing is committed before the stream
// has been read without error.
class PreviewPages {
 public:
  // The file of a single page is opened at once: an output that cannot be written is said before
  // the stream is read.
  // An output named NAME.pdf takes every page as a page of the one PDF.
  PreviewPages(std::string path, std::string stream)
      : path_(std::move(path)), stream_(std::move(stream)), single_(std::make_unique<OutputFile>(path_)) {
    if (names_a_pdf(path_)) pdf_ = std::make_unique<PdfPages>(*single_);
  }

  void add(printers::Page page) {
    ++count_;
    if (pdf_) {
      if (page.width < 1 || page.height < 1) throw HostError(exit_status::job_failed, "the printer produced no page");
      pdf_->add_page(page);
      last_ = {page.width, page.height, page.x_resolution, page.y_resolution, {}};
      return;
    }
    if (count_ == 1) {
      first_ = std::move(page);
      return;
    }
    if (path_ == "-")
      throw bad_input("the stream holds more than one page and standard output takes one PNG: give -o FILE.png");
    if (first_) {
      single_->discard();
      single_.reset();
      write(*first_, 1);
      first_.reset();
    }
    write(page, count_);
  }

  // Commits every page; returns the paths written.
  std::vector<std::string> commit() {
    if (pdf_) {
      pdf_->finish();
      return {single_->shown()};
    }
    if (first_) write(*first_, 0);
    std::vector<std::string> shown;
    for (auto& file : files_) {
      file->commit();
      shown.push_back(file->shown());
    }
    return shown;
  }

  std::size_t count() const { return count_; }
  const printers::Page& last() const { return last_; }

 private:
  // Page `number` of several, or the only page when 0.
  void write(const printers::Page& page, std::size_t number) {
    if (page.width < 1 || page.height < 1) throw HostError(exit_status::job_failed, "the printer produced no page");
    if (number) {
      const std::string path = numbered_path(path_, number);
      refuse_output_over_input(path, stream_, "stream");
      files_.push_back(std::make_unique<OutputFile>(path));
    } else {
      files_.push_back(std::move(single_));
    }
    write_png_of_page(page, *files_.back());
    last_ = {page.width, page.height, page.x_resolution, page.y_resolution, {}};
  }

  std::string path_, stream_;
  std::size_t count_ = 0;
  std::optional<printers::Page> first_;
  printers::Page last_;  // the size of the last page written, without its dots
  std::unique_ptr<OutputFile> single_;
  std::unique_ptr<PdfPages> pdf_;  // after single_, so it goes first
  std::vector<std::unique_ptr<OutputFile>> files_;
};

// The paper entries other than the one chosen on which the stream reads whole, without a
// warning: where it would fit, when it does not fit the page it was previewed on. A stream from
// standard input cannot be read again, and has none.
std::vector<int> papers_that_fit(const PreviewRequest& request, const PrinterPage& chosen) {
  std::vector<int> fit;
  if (request.stream == "-") return fit;
  for (int i = 0; i < static_cast<int>(chosen.papers.size()); ++i) {
    if (i == chosen.paper) continue;
    JobOptions options = request.options;
    options.paper = std::to_string(i);
    try {
      const PrinterPage page = describe_printer_page(request.module, options);
      auto printer = printers::make_virtual_printer(page.module, page.setup);
      if (!printer) continue;
      feed_stream(request.stream, *printer, [](printers::Page) {});
      printer->finish_pages();
      if (!printer->error() && printer->warnings().empty()) fit.push_back(i);
    } catch (const HostError&) {
      // An entry the module refuses fits nothing.
    }
  }
  return fit;
}

// The paper entries other than the one chosen whose page length the stream's raster runs down
// (to a line) and whose width it keeps within, when it ends well above the end of the page it was
// previewed on: a module that sends lines down the whole page was set for one of those, and the
// picture shows off its place on this one.
std::vector<int> papers_it_covers(const PreviewRequest& request, const PrinterPage& chosen, printers::Extent reached) {
  std::vector<int> covered;
  const printers::PageSetup& page = chosen.setup;
  if (reached.width < 1 || reached.height < 1) return covered;
  if (reached.height >= page.page_height - 1) return covered;
  for (int i = 0; i < static_cast<int>(chosen.papers.size()); ++i) {
    if (i == chosen.paper) continue;
    JobOptions options = request.options;
    options.paper = std::to_string(i);
    try {
      const printers::PageSetup other = describe_printer_page(request.module, options).setup;
      if (std::abs(other.page_height - reached.height) <= 1 && reached.width <= other.page_width)
        covered.push_back(i);
    } catch (const HostError&) {
      // An entry the module refuses is no paper.
    }
  }
  return covered;
}

// "--paper 3 ("15 inch wide roll paper")", and so on for each entry.
std::string paper_hint(const PrinterPage& chosen, const std::vector<int>& fit) {
  std::string hint;
  for (int i : fit) {
    // The entry's words, with the runs of spaces that line up a menu made one.
    std::string text;
    for (char c : chosen.papers[static_cast<std::size_t>(i)])
      if (c != ' ' || (!text.empty() && text.back() != ' ')) text += c;
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    if (!hint.empty()) hint += ", ";
    hint += text.empty() ? fmt::format("--paper {}", i) : fmt::format("--paper {} (\"{}\")", i, text);
  }
  return hint;
}

}  // namespace

int preview(const PreviewRequest& request) {
  const JobOptions& options = request.options;
  const std::string path = preview_path(request);
  refuse_output_over_input(path, request.stream, "stream");
  const PrinterPage printer_page = describe_printer_page(request.module, options);
  auto printer = printers::make_virtual_printer(printer_page.module, printer_page.setup);
  if (!printer) throw bad_input("no virtual printer knows the stream of " + printer_page.module);
  if (request.stream != "-" && ::access(request.stream.c_str(), R_OK) != 0)
    throw bad_input(fmt::format("{}: {}", request.stream, std::strerror(errno)));

  const std::string stream_name = request.stream == "-" ? "standard input" : request.stream;
  PreviewPages pages(path, request.stream);
  if (feed_stream(request.stream, *printer, [&pages](printers::Page page) { pages.add(std::move(page)); }) == 0) throw bad_input(stream_name + ": the stream is empty: no page to show");
  std::vector<printers::Page> rest = printer->finish_pages();
  // What the printer took but the paper could not show in full: worth knowing, not a failure.
  if (!options.quiet)
    for (const auto& warning : printer->warnings())
      fmt::print(stderr, "printhost: {}: at byte {}: {}\n", stream_name, warning.offset, warning.message);
  // A stream made for another paper breaks or does not fit: the entries it would fit say which.
  const std::vector<int> fit =
      printer->error() || !printer->warnings().empty() ? papers_that_fit(request, printer_page) : std::vector<int>{};
  // A stream the printer cannot read shows nothing true: the pages before the fault are no preview.
  if (const auto& error = printer->error())
    throw bad_input(fmt::format("{}: protocol error at byte {}: {}; no preview written{}", stream_name, error->offset,
                                error->message, fit.empty() ? "" : "; it reads whole on " + paper_hint(printer_page, fit)));
  if (!fit.empty() && !options.quiet)
    fmt::print(stderr, "printhost: {}: it fits the paper of {}: give --paper as print had it\n", stream_name,
               paper_hint(printer_page, fit));
  if (fit.empty() && !options.quiet) {
    const printers::Extent reached = printer->extent();
    const std::vector<int> covered = papers_it_covers(request, printer_page, reached);
    if (!covered.empty())
      fmt::print(stderr, "printhost: {}: its raster ends at line {} of the page's {}, as the page of {} does: give --paper as print had it\n",
                 stream_name, reached.height, printer_page.setup.page_height, paper_hint(printer_page, covered));
  }
  for (auto& page : rest) pages.add(std::move(page));
  if (pages.count() == 0) throw HostError(exit_status::job_failed, "the printer produced no page");
  const std::vector<std::string> written = pages.commit();
  if (!options.quiet) {
    const printers::Page& page = pages.last();
    if (pages.count() == 1)
      fmt::print(stderr, "printhost: page of {} x {} dots at {} x {} dpi to {}\n", page.width, page.height, page.x_resolution,
                 page.y_resolution, written.front());
    else if (written.size() == 1)  // every page in one PDF
      fmt::print(stderr, "printhost: {} pages, the last of {} x {} dots at {} x {} dpi, to {}\n", pages.count(), page.width,
                 page.height, page.x_resolution, page.y_resolution, written.front());
    else
      fmt::print(stderr, "printhost: {} pages, the last of {} x {} dots at {} x {} dpi, to {} ... {}\n", written.size(),
                 page.width, page.height, page.x_resolution, page.y_resolution, written.front(), written.back());
  }
  return exit_status::ok;
}

}  // namespace host
