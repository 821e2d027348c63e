/*
 * Gives preview and serve a module's page and a way to save a printed one. The page comes from a
 * session opened just for the question, with the options applied but no job run. Writing is split
 * in two, so a caller can produce the PNG and decide on the commit itself.
 */
#include "host/job/page_output.h"

#include <fmt/format.h>

#include <cstring>

#include "host/host_error.h"
#include "host/job/choices.h"
#include "host/job/description.h"
#include "host/job/module_session.h"
#include "host/output/fd_stream.h"
#include "host/picture/picture_error.h"
#include "host/picture/png_writer.h"

namespace host {

PrinterPage describe_printer_page(const std::string& name_or_path, const JobOptions& options) {
  ModuleSession session(name_or_path);
  Description description = describe_module(session);
  // Has to precede the reads below, so that page size and selection reflect the chosen paper.
  apply_choices(session, description, options);
  // The passes, and so the inks, the printer learns from the stream.
  PrinterPage page{description.module, printers::PageSetup{description.page_width, description.page_height,
                                                          description.x_resolution, description.y_resolution}};
  const ListGroup& papers = description.paper_sizes;
  if (papers.published && papers.use == GroupUse::offered) {
    // The count rules, not the entries: a missing entry or text becomes an empty string, which
    // keeps indexes in step with the selection.
    for (int i = 0; i < papers.count; ++i)
      page.papers.push_back(i < static_cast<int>(papers.entries.size()) && papers.entries[i].text ? *papers.entries[i].text
                                                                                                  : std::string());
    page.paper = session.block().paper_sizes().selection();
  }
  return page;
}

void write_png_of_page(const printers::Page& page, OutputFile& file) {
  FdOutputStream out(file.fd());
  try {
    write_png_rgb(out, page.width, page.height, page.rgb.data(), {page.x_resolution, page.y_resolution});
  } catch (const PictureError& error) {
    // A system error on the descriptor takes precedence over the PNG writer's own message.
    throw bad_input(fmt::format("cannot write {}: {}", file.shown(), out.error() ? std::strerror(out.error()) : error.what()));
  }
}

void write_page_png(const printers::Page& page, OutputFile& file) {
  write_png_of_page(page, file);
  // Reached only once the whole PNG is written.
  file.commit();
}

}  // namespace host
