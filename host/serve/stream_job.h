#pragma once
// One network print job: the bytes of one connection, up to the peer's close, through the
// module's virtual printer into a PNG, and a line of JSON that says what happened.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/job/page_output.h"
#include "host/serve/tcp_listener.h"
#include "printers/virtual_printer.h"

namespace host {

struct StreamJobSpec {
  const PrinterPage* printer = nullptr;
  std::string listener;  // "127.0.0.1:9100"
  int port = 0;
  std::string out_dir;
  std::chrono::seconds idle{30};
  std::chrono::seconds limit{600};
};

struct JobReport {
  std::string module;
  std::string listener;
  std::string peer;
  std::size_t bytes = 0;
  int pages = 0;
  std::vector<printers::ProtocolError> warnings;
  std::optional<printers::ProtocolError> error;
  std::string ended;  // "closed", "idle", "time limit" or a read error
  std::vector<std::string> files;
  std::optional<std::string> write_error;  // the page could not be written
};

// Reads `connection` to its end (or the idle or time limit), closes it and writes the page as
// `sequence`'s PNG in the output directory. Never throws for what the peer sent or the disk did.
JobReport run_stream_job(Connection connection, const StreamJobSpec& spec, long sequence);

// The report as one line of JSON, without the line end.
std::string job_line(const JobReport& report);

}  // namespace host
