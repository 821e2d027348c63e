#pragma once
// One network print job: the bytes of one connection, up to the peer's close, through the
// module's virtual printer into a PNG, and a line of JSON that says what happened.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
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
  long min_rate = 0;  // bytes a second over each idle window, at least; 0: any rate
  int stop_fd = -1;   // readable when the jobs in progress are to end
  long job = 0;              // the job's number in this server
  bool keep_stream = false;  // also write the stream as it came, beside the page (NAME.prn)
  bool pdf = false;          // every page of the job as one PDF (NAME.pdf) instead of a PNG each
  // Also write each ink of a page alone beside its PNG (NAME-plane-yellow.png, black ink on
  // white), for the printers that lay ink dots; not with pdf.
  bool keep_planes = false;
};

struct JobReport {
  long job = 0;
  std::chrono::system_clock::time_point started;
  double seconds = 0;  // from the connection's start to the page written
  std::string module;
  std::string listener;
  std::string peer;
  std::size_t bytes = 0;
  int pages = 0;
  std::vector<printers::ProtocolError> warnings;
  std::optional<printers::ProtocolError> error;
  std::string ended;  // "closed", "idle", "too slow", "time limit", "stopped" or a read error
  std::vector<std::string> files;
  // For each of `files`, the planes written beside it: the ink's name and the file (none for a
  // page whose printer keeps no planes).
  std::vector<std::vector<std::pair<std::string, std::string>>> plane_files;
  std::optional<std::string> stream_file;  // the stream as it came, when kept
  printers::PageSetup setup;               // the page the printer read it on (for its command trace)
  std::optional<std::string> write_error;  // the page could not be written
  std::optional<std::string> job_error;    // the job itself failed (out of memory, say)
};

// Reads `connection` to its end (or the idle limit, the least rate, the time limit or the stop
// event), closes it and only then writes the page as `sequence`'s PNG in the output directory,
// under a name no other page there has: the page takes the descriptor the connection gave back
// (with keep_planes, each ink plane of the page follows it as a PNG of its own). A job whose
// printer understood none of it writes no page. Never throws: what went wrong is in the report.
JobReport run_stream_job(Connection connection, const StreamJobSpec& spec, long sequence);

// The report as one line of JSON, without the line end. Bytes of a name that are not UTF-8 are
// written as the text \xNN.
std::string job_line(const JobReport& report);

}  // namespace host
