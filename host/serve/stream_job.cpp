#include "host/serve/stream_job.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "host/host_error.h"
#include "host/output/pdf_pages.h"
#include "host/output/fd_stream.h"
#include "host/picture/picture_error.h"
#include "host/picture/png_writer.h"
#include "printers/registry.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// At most this much of a stream is kept for the tray; a longer one is not kept at all.
constexpr std::size_t kKeptStreamLimit = std::size_t{64} << 20;

// Feeds the printer what the peer sends, each page to `page_done` as its job ends, and the bytes
// to `kept` when it is given; returns how the stream ended. Besides the peer's close, the idle
// limit and the time limit, a peer that sends less than `min_rate` bytes a second over a window
// of the idle limit ends its job ("too slow"), and so does the stop event ("stopped").
std::string read_stream(int fd, printers::VirtualPrinter& printer, const StreamJobSpec& spec, std::size_t& bytes,
                        const std::function<void(const printers::Page&)>& page_done, std::string* kept) {
  std::uint8_t block[1 << 16];
  const auto deadline = Clock::now() + spec.limit;
  auto last_data = Clock::now();
  auto window_end = last_data + spec.idle;
  std::size_t window_bytes = 0;
  const double window_least = static_cast<double>(spec.min_rate) * std::chrono::duration<double>(spec.idle).count();
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return "time limit";
    if (now - last_data >= spec.idle) return "idle";
    if (now >= window_end) {
      if (spec.min_rate > 0 && static_cast<double>(window_bytes) < window_least) return "too slow";
      window_end = now + spec.idle;
      window_bytes = 0;
    }
    const auto wake = std::min({deadline, last_data + spec.idle, window_end});
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
    pollfd p[2] = {{fd, POLLIN, 0}, {spec.stop_fd, POLLIN, 0}};
    const int ready = ::poll(p, spec.stop_fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::string("read error: ") + std::strerror(errno);
    if (ready == 0) continue;
    if (spec.stop_fd >= 0 && p[1].revents) return "stopped";
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return std::string("read error: ") + std::strerror(errno);
    if (got == 0) return "closed";
    bytes += static_cast<std::size_t>(got);
    window_bytes += static_cast<std::size_t>(got);
    last_data = Clock::now();
    printer.write(block, static_cast<std::size_t>(got));
    if (kept && bytes <= kKeptStreamLimit) kept->append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(got));
    while (auto page = printer.take_page()) page_done(*page);
  }
}

// "20261224-041600-drv_jx730-9100-000001.png": when, which printer, which job; the second and
// later pages of a stream of several jobs end "-p2.png", "-p3.png", ...
std::string page_name(const StreamJobSpec& spec, long sequence, int page) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string page_part = page > 1 ? fmt::format("-p{}", page) : std::string();
  return fmt::format("{:%Y%m%d-%H%M%S}-{}-{}-{:06}{}.png", local, spec.printer->module, spec.port, sequence, page_part);
}

// Writes one ink of `page` alone as a PNG into `file`, uncommitted: black where the ink went
// (grey for part coverage), white elsewhere, a row at a time so that the plane needs no picture
// of the page's size beside it.
void write_plane_png(const printers::Page& page, const printers::InkPlane& plane, OutputFile& file) {
  FdOutputStream out(file.fd());
  try {
    PngWriter png(out, page.width, page.height, {page.x_resolution, page.y_resolution});
    std::vector<std::uint8_t> row(static_cast<std::size_t>(page.width) * 3);
    for (int y = 0; y < page.height; ++y) {
      std::uint8_t* px = row.data();
      for (int x = 0; x < page.width; ++x, px += 3)
        px[0] = px[1] = px[2] = static_cast<std::uint8_t>(255 - plane.coverage(page.width, x, y));
      png.write_row(row.data());
    }
    png.finish();
  } catch (const PictureError& error) {
    throw bad_input(fmt::format("cannot write {}: {}", file.shown(), out.error() ? std::strerror(out.error()) : error.what()));
  }
}

}  // namespace

JobReport run_stream_job(Connection connection, const StreamJobSpec& spec, long sequence) {
  JobReport report;
  report.job = spec.job;
  report.started = std::chrono::system_clock::now();
  const auto start = Clock::now();
  report.module = spec.printer->module;
  report.listener = spec.listener;
  report.peer = connection.peer;
  report.setup = spec.printer->setup;
  struct Closer {
    int fd;
    void close() {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
    ~Closer() { close(); }
  } closer{connection.fd};
  try {
    printers::PageSetup setup = spec.printer->setup;
    setup.keep_planes = spec.keep_planes && !spec.pdf;
    auto printer = printers::make_virtual_printer(spec.printer->module, setup);
    // A stream may hold several jobs: each page is written as soon as the next job begins, so
    // no more than one page is held at a time, whatever the stream holds.
    int page_number = 0;
    // With --format pdf the pages go into one PDF, opened at the first page and named at the end.
    std::unique_ptr<OutputFile> pdf_file;
    std::unique_ptr<PdfPages> pdf;
    auto write_page = [&](const printers::Page& page) {
      ++page_number;
      if (page.width < 1 || page.height < 1) return;
      if (spec.pdf) {
        try {
          if (!pdf_file) {
            pdf_file = std::make_unique<OutputFile>(
                (std::filesystem::path(spec.out_dir) / page_name(spec, sequence, 1)).replace_extension(".pdf").string());
            pdf = std::make_unique<PdfPages>(*pdf_file);
          }
          pdf->add_page(page);
          ++report.pages;
        } catch (const HostError& error) {
          if (!report.write_error) report.write_error = error.what();
        }
        return;
      }
      const std::string path = (std::filesystem::path(spec.out_dir) / page_name(spec, sequence, page_number)).string();
      try {
        OutputFile file(path);
        write_png_of_page(page, file);
        report.files.push_back(file.commit_new_name());
        report.plane_files.emplace_back();
        ++report.pages;
      } catch (const HostError& error) {
        if (!report.write_error) report.write_error = error.what();  // the first; later pages still go out
        return;
      }
      // Each plane beside the page, named after the page's file as it was committed.
      for (const auto& plane : page.planes) {
        try {
          const std::filesystem::path page_file(report.files.back());
          OutputFile file((page_file.parent_path() / (page_file.stem().string() + "-plane-" + plane.name + ".png")).string());
          write_plane_png(page, plane, file);
          report.plane_files.back().emplace_back(plane.name, file.commit_new_name());
        } catch (const HostError& error) {
          if (!report.write_error) report.write_error = error.what();
        }
      }
    };
    std::string kept;
    report.ended = read_stream(connection.fd, *printer, spec, report.bytes, write_page, spec.keep_stream ? &kept : nullptr);
    closer.close();
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (report.bytes == 0) return report;  // a connection that sent nothing prints nothing

    std::vector<printers::Page> last = printer->finish_pages();
    report.warnings = printer->warnings();
    report.error = printer->error();
    // Garbage from the first byte on is no job: a blank page of it would only fill the folder
    // (the tray still keeps the stream, to show where it went wrong).
    const bool no_page = report.error && report.error->offset == 0;
    if (!no_page)
      for (const auto& page : last) write_page(page);
    if (pdf && !report.write_error) {
      try {
        pdf->finish_uncommitted();
        report.files.push_back(pdf_file->commit_new_name());
      } catch (const HostError& error) {
        report.write_error = error.what();
        report.pages = 0;
      }
    }
    // The stream as it came, beside its first page (or under the page's name where it printed
    // none), for the tray to offer and to trace.
    if (spec.keep_stream && report.bytes <= kKeptStreamLimit) {
      try {
        const std::string beside = report.files.empty()
                                       ? (std::filesystem::path(spec.out_dir) / page_name(spec, sequence, 1)).string()
                                       : report.files.front();
        OutputFile raw(std::filesystem::path(beside).replace_extension(".prn").string());
        FdOutputStream out(raw.fd());
        if (out.write(kept.data(), static_cast<std::streamsize>(kept.size())).flush()) report.stream_file = raw.commit_new_name();
      } catch (const HostError& error) {
        if (!report.write_error) report.write_error = error.what();
      }
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } catch (const std::bad_alloc&) {
    report.job_error = "out of memory";
  } catch (const std::exception& error) {
    report.job_error = error.what();
  }
  return report;
}

namespace {

// `text` as valid UTF-8: a byte that does not belong to a well-formed sequence becomes \xNN.
std::string utf8_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    char32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) valid = false;
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += fmt::format("\\x{:02X}", byte);
      ++i;
    }
  }
  return out;
}

nlohmann::json text_json(const std::optional<std::string>& text) {
  return text ? nlohmann::json(utf8_text(*text)) : nlohmann::json(nullptr);
}

nlohmann::json report_error_json(const printers::ProtocolError& e) {
  return {{"offset", e.offset}, {"message", utf8_text(e.message)}};
}

}  // namespace

std::string job_line(const JobReport& r) {
  nlohmann::json files = nlohmann::json::array();
  for (const auto& f : r.files) files.push_back(utf8_text(f));
  nlohmann::json line = {{"job", r.job}, {"started", fmt::format("{:%FT%T}Z", fmt::gmtime(std::chrono::system_clock::to_time_t(r.started)))},
                         {"seconds", r.seconds}, {"module", utf8_text(r.module)}, {"listener", r.listener}, {"peer", r.peer},
                         {"bytes", r.bytes},              {"pages", r.pages},       {"ended", utf8_text(r.ended)},
                         {"files", files},                {"warnings", nlohmann::json::array()}};
  for (const auto& w : r.warnings) line["warnings"].push_back(report_error_json(w));
  line["error"] = r.error ? report_error_json(*r.error) : nlohmann::json(nullptr);
  if (r.stream_file) line["stream"] = utf8_text(*r.stream_file);
  line["write_error"] = text_json(r.write_error);
  line["job_error"] = text_json(r.job_error);
  return line.dump();
}

}  // namespace host
