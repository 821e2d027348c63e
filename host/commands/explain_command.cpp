/*
 * Lists the commands of a print stream by running it through the virtual printer that reads that
 * module's output, with a recorder attached in place of an interest in the pages. The printer's
 * page setup comes from the module and the chosen options, then the stream is fed, the printer is
 * finished, and the recorder's lines are printed as text or JSON. A protocol error does not hide
 * the commands before it: they are printed first, and the error is then thrown for the caller to
 * turn into an exit status.
 */
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/commands/commands.h"
#include "host/commands/stream_feed.h"
#include "host/host_error.h"
#include "host/job/page_output.h"
#include "printers/command_trace.h"
#include "printers/registry.h"

namespace host {
namespace {

// An empty span becomes null, so a reader can tell "no rows" from row 0; both ends of the array
// are inclusive.
nlohmann::ordered_json span_json(printers::RowSpan span) {
  if (span.empty()) return nullptr;
  return nlohmann::ordered_json::array({span.first, span.last});
}

nlohmann::ordered_json trace_json(const std::string& module, const std::vector<printers::TraceLine>& commands,
                                  const std::optional<printers::ProtocolError>& error) {
  nlohmann::ordered_json out;
  out["module"] = module;
  out["commands"] = nlohmann::ordered_json::array();
  for (const auto& c : commands)
    out["commands"].push_back({{"offset", c.offset},
                               {"length", c.length},
                               {"page", c.page},
                               {"what", c.what},
                               {"rows", span_json(c.rows)},
                               {"columns", span_json(c.columns)}});
  // The key is present either way, so a reader tests its value and not whether it exists.
  if (error)
    out["error"] = {{"offset", error->offset}, {"message", error->message}};
  else
    out["error"] = nullptr;
  return out;
}

std::string trace_text_line(const printers::TraceLine& c, bool pages) {
  std::string line = fmt::format("{} {}  ", c.offset, c.length);
  if (pages) line += fmt::format("page {}: ", c.page);
  line += c.what;
  // Columns appear only beside rows. Row 5 alone with columns 0 to 7 gives "(row 5, columns 0-7)";
  // the bracket opened here is closed by the columns.
  if (!c.rows.empty()) {
    line += c.rows.first == c.rows.last ? fmt::format("  (row {}", c.rows.first)
                                        : fmt::format("  (rows {}-{}", c.rows.first, c.rows.last);
    line += fmt::format(", columns {}-{})", c.columns.first, c.columns.last);
  }
  return line;
}

}  // namespace

int explain(const ExplainRequest& request) {
  const PrinterPage printer_page = describe_printer_page(request.module, request.options);
  auto printer = printers::make_virtual_printer(printer_page.module, printer_page.setup);
  if (!printer) throw bad_input("no virtual printer knows the stream of " + printer_page.module);
  printers::TraceRecorder recorder;
  printer->set_trace(&recorder);
  // The pages are dropped, since only the trace counts. The error is read after finish_pages, so
  // one found while finishing is reported too.
  feed_stream(request.stream, *printer, [](printers::Page) {});
  printer->finish_pages();
  const auto& error = printer->error();
  const std::string stream_name = request.stream == "-" ? "standard input" : request.stream;

  if (request.json) {
    // One command a line: long traces stay readable and easy to cut.
    const nlohmann::ordered_json out = trace_json(printer_page.module, recorder.lines(), error);
    fmt::print("{{\"module\":{},\n\"commands\":[", out["module"].dump());
    const auto& commands = out["commands"];
    for (std::size_t i = 0; i < commands.size(); ++i) fmt::print("{}\n{}", i ? "," : "", commands[i].dump());
    fmt::print("],\n\"error\":{}}}\n", out["error"].dump());
  } else {
    // Page numbers are printed on every line or on none: one command beyond page 1 turns them on.
    bool pages = false;
    for (const auto& c : recorder.lines()) pages = pages || c.page > 1;
    for (const auto& c : recorder.lines()) fmt::print("{}\n", trace_text_line(c, pages));
    if (error) fmt::print("{}  error: {}\n", error->offset, error->message);
  }
  // Flushed before the throw, so the trace is out before the caller writes the error message.
  std::fflush(stdout);
  if (error) throw bad_input(fmt::format("{}: protocol error at byte {}: {}", stream_name, error->offset, error->message));
  return exit_status::ok;
}

}  // namespace host
