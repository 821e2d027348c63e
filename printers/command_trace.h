#pragma once
// A command trace kept for showing: every command a printer reported, its words copied.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printers/virtual_printer.h"

namespace printers {

// One reported command, kept.
struct TraceLine {
  std::size_t offset = 0;
  std::size_t length = 0;
  int page = 1;
  std::string what;
  RowSpan rows;
  ColumnSpan columns;
};

// Keeps every command it is told of, in stream order.
class TraceRecorder final : public CommandTrace {
 public:
  void command(const TracedCommand& c) override {
    lines_.push_back(TraceLine{c.offset, c.length, c.page, std::string(c.what), c.rows, c.columns});
  }
  const std::vector<TraceLine>& lines() const { return lines_; }

 private:
  std::vector<TraceLine> lines_;
};

// A whole stream read by the virtual printer of `module_name` with a trace: the commands up to
// the first byte it could not read, and that byte's error. Nullopt when the module has no virtual
// printer.
struct StreamTrace {
  std::vector<TraceLine> commands;
  std::optional<ProtocolError> error;
};
std::optional<StreamTrace> trace_stream(std::string_view module_name, const PageSetup& setup, const std::uint8_t* data,
                                        std::size_t count);

}  // namespace printers
