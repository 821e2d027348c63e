/*
 * Feeds a whole stream to one virtual printer with a recorder attached beforehand, then copies out
 * the recorded commands and any error.
 */
#include "printers/command_trace.h"

#include "printers/registry.h"

namespace printers {

std::optional<StreamTrace> trace_stream(std::string_view module_name, const PageSetup& setup, const std::uint8_t* data,
                                        std::size_t count) {
  auto printer = make_virtual_printer(module_name, setup);
  if (!printer) return std::nullopt;
  TraceRecorder recorder;
  printer->set_trace(&recorder);
  printer->write(data, count);
  // The pages themselves are dropped.
  while (!printer->error() && printer->take_page()) {
  }
  printer->finish_pages();
  return StreamTrace{recorder.lines(), printer->error()};
}

}  // namespace printers
