#include "host/serve/stream_job.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "host/host_error.h"
#include "printers/registry.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// Feeds the printer what the peer sends; returns how the stream ended.
std::string read_stream(int fd, printers::VirtualPrinter& printer, const StreamJobSpec& spec, std::size_t& bytes) {
  std::uint8_t block[1 << 16];
  const auto deadline = Clock::now() + spec.limit;
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return "time limit";
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(std::min<Clock::duration>(spec.idle, deadline - now));
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::string("read error: ") + std::strerror(errno);
    if (ready == 0) {
      if (Clock::now() >= deadline) return "time limit";
      return "idle";
    }
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return std::string("read error: ") + std::strerror(errno);
    if (got == 0) return "closed";
    bytes += static_cast<std::size_t>(got);
    printer.write(block, static_cast<std::size_t>(got));
  }
}

// "20261224-041600-drv_jx730-9100-000001.png": when, which printer, which job.
std::string page_name(const StreamJobSpec& spec, long sequence) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return fmt::format("{:%Y%m%d-%H%M%S}-{}-{}-{:06}.png", local, spec.printer->module, spec.port, sequence);
}

nlohmann::json error_json(const printers::ProtocolError& e) { return {{"offset", e.offset}, {"message", e.message}}; }

}  // namespace

JobReport run_stream_job(Connection connection, const StreamJobSpec& spec, long sequence) {
  JobReport report;
  report.module = spec.printer->module;
  report.listener = spec.listener;
  report.peer = connection.peer;
  auto printer = printers::make_virtual_printer(spec.printer->module, spec.printer->setup);
  report.ended = read_stream(connection.fd, *printer, spec, report.bytes);
  ::close(connection.fd);
  if (report.bytes == 0) return report;  // a connection that sent nothing prints nothing

  const printers::Page page = printer->finish();
  report.warnings = printer->warnings();
  report.error = printer->error();
  if (page.width < 1 || page.height < 1) return report;
  const std::string path = (std::filesystem::path(spec.out_dir) / page_name(spec, sequence)).string();
  try {
    OutputFile file(path);
    write_page_png(page, file);
    report.pages = 1;
    report.files.push_back(path);
  } catch (const HostError& error) {
    report.write_error = error.what();
  }
  return report;
}

std::string job_line(const JobReport& r) {
  nlohmann::json line = {{"module", r.module}, {"listener", r.listener}, {"peer", r.peer},   {"bytes", r.bytes},
                         {"pages", r.pages},   {"ended", r.ended},       {"files", r.files}, {"warnings", nlohmann::json::array()}};
  for (const auto& w : r.warnings) line["warnings"].push_back(error_json(w));
  line["error"] = r.error ? error_json(*r.error) : nlohmann::json(nullptr);
  line["write_error"] = r.write_error ? nlohmann::json(*r.write_error) : nlohmann::json(nullptr);
  return line.dump();
}

}  // namespace host
