#pragma once
// A virtual printer is a model of one printer's command stream: bytes in, a page picture and
// the first protocol error out. Used by `printhost preview` and by the end-to-end tests.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_sink.h"

namespace printers {

// What the host learnt from the module's Describe: the page in printer dots and the resolution.
struct PageSetup {
  int page_width = 0;   // dots across
  int page_height = 0;  // raster lines down
  int x_resolution = 0;
  int y_resolution = 0;
  // Passes the job sends (from BeginJob): the separation printers take the ink of each pass from it
  // (1: black; 3: yellow, magenta, cyan; 4: yellow, magenta, cyan, black). 0: the printer learns
  // them from the stream, as a real printer does.
  int pass_count = 0;
  // The page also carries each ink's plane alone (Page::planes), for a viewer that shows one ink
  // at a time. Off by default: the planes cost a copy of every ink plane at the end of the page.
  bool keep_planes = false;
};

// One ink of a printed page alone: where that ink went, at the page's size.
struct InkPlane {
  std::string name;  // "yellow", "magenta", "cyan", "black"
  // 1: a bit a dot, rows of (width + 7) / 8 bytes, dot 0 in the top bit, a set bit ink;
  // 8: a byte a dot, rows of width bytes, 0 no ink to 255 full ink.
  int bits = 1;
  std::vector<std::uint8_t> data;

  std::size_t row_bytes(int width) const { return bits == 1 ? static_cast<std::size_t>(width + 7) / 8 : static_cast<std::size_t>(width); }
  // How much ink is at dot (x, y) of a page `width` dots across: 0 none to 255 full.
  std::uint8_t coverage(int width, int x, int y) const {
    const std::uint8_t* row = &data[static_cast<std::size_t>(y) * row_bytes(width)];
    if (bits == 8) return row[x];
    return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  }
};

// The printed page at the printer's resolution, inks composited on white paper.
struct Page {
  int width = 0;
  int height = 0;
  int x_resolution = 0;
  int y_resolution = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, row-major, top row first
  // Each ink that put a dot on the page, alone: only when the setup asked for them (keep_planes),
  // and only from the printers that lay ink dots (not light samples).
  std::vector<InkPlane> planes;

  const std::uint8_t* pixel(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// The part of the paper that a stream's raster reached, white runs included, in printer dots.
struct Extent {
  int width = 0;
  int height = 0;
};

struct ProtocolError {
  std::size_t offset = 0;  // byte offset in the stream where the printer gave up
  std::string message;
};

// "offset 123: message", for logs and test failures.
inline std::string describe(const ProtocolError& e) { return "offset " + std::to_string(e.offset) + ": " + e.message; }

// Page rows or dot columns a command marked, both ends included; empty when first > last.
struct RowSpan {
  int first = 0;
  int last = -1;
  bool empty() const { return last < first; }
};
using ColumnSpan = RowSpan;

// One command the printer read: the bytes [offset, offset + length) of the stream, the data it
// took included, what it does in words, the page it went to (1 for the first) and the rows and
// columns it marked (empty for a command that puts no dots on paper).
struct TracedCommand {
  std::size_t offset = 0;
  std::size_t length = 0;
  int page = 1;
  std::string_view what;  // valid only during the call
  RowSpan rows;
  ColumnSpan columns;
};

// Told of every command as the printer completes it, in stream order, each starting where the
// one before ended.
struct CommandTrace {
  virtual ~CommandTrace() = default;
  virtual void command(const TracedCommand& command) = 0;
};

class VirtualPrinter : public platform::ByteSink {
 public:
  // Reports every command read from now on to `trace` (nullptr: none), as page `page`, the first
  // from stream offset `from`. The printer does not own the trace.
  virtual void set_trace(CommandTrace* trace, int page = 1, std::size_t from = 0) {
    trace_ = trace;
    trace_page_ = page;
    traced_to_ = from;
  }
  // The stream offset where the last reported command ended.
  std::size_t traced_to() const { return traced_to_; }

  // After the first protocol error the printer ignores the rest of the stream.
  const std::optional<ProtocolError>& error() const { return error_; }
  // Things the printer took although the paper could not show them all (a line one byte longer
  // than the device line, dots past the paper's edge, a picture running past the paper's end):
  // each kind once, at its first offset. The stream goes on after a warning.
  const std::vector<ProtocolError>& warnings() const { return warnings_; }
  // Ends the stream and returns the page as printed so far: the stream's only page, or for a
  // stream of several jobs the first page not yet taken.
  virtual Page finish() = 0;

  // A stream may hold several jobs one after another (copies, pages, files put together), each its
  // own page. The page of each job that has ended, oldest first, each given out once; none while
  // the first job is still being read. A printer keeps a finished page only until it is taken, so
  // a caller that takes pages as they come holds at most one beside the job being read.
  virtual std::optional<Page> take_page() { return std::nullopt; }
  // Ends the stream and returns every page not yet taken, in stream order, the last job's last.
  virtual std::vector<Page> finish_pages() { return {finish()}; }

  // What a sequence of jobs asks of the printer of one job. write_job reads bytes up to the end of
  // this job and returns how many it took: fewer than `count` when the next byte begins another
  // job (then next_job_begins() is true and the printer takes no more bytes).
  virtual std::size_t write_job(const std::uint8_t* data, std::size_t count) {
    write(data, count);
    return count;
  }
  virtual bool next_job_begins() const { return false; }
  // The bytes before the one in hand that the printer took while it could not yet tell they begin
  // the next job: that job reads them first.
  virtual std::vector<std::uint8_t> taken_from_next_job() const { return {}; }
  // How far across and down the stream's runs reached: a module that sends whole lines down the
  // whole page shows the size of the page it was set for. Zero for a printer that cannot tell.
  virtual Extent extent() const { return {}; }
  // Whether the job put anything on paper: commands after a stream's last page (a reset, say)
  // that print nothing are no page of their own.
  virtual bool printed_anything() const { return true; }
  // The job starts at stream offset `offset`: offsets in errors and warnings count from the
  // stream's start, not the job's.
  virtual void start_at(std::size_t offset) { (void)offset; }

 protected:
  void fail(std::size_t offset, std::string message) {
    if (!error_) error_ = ProtocolError{offset, std::move(message)};
  }
  void warn(std::size_t offset, std::string message) { warnings_.push_back(ProtocolError{offset, std::move(message)}); }
  bool tracing() const { return trace_ != nullptr; }
  // Reports the command that ends before stream offset `end` and began where the last one ended.
  // Nothing when no trace is set, or when the command would be empty.
  void report(std::size_t end, std::string_view what, RowSpan rows = {}, ColumnSpan columns = {}) {
    if (!trace_ || end <= traced_to_) return;
    trace_->command(TracedCommand{traced_to_, end - traced_to_, trace_page_, what, rows, columns});
    traced_to_ = end;
  }
  std::optional<ProtocolError> error_;
  std::vector<ProtocolError> warnings_;

 private:
  CommandTrace* trace_ = nullptr;
  int trace_page_ = 1;
  std::size_t traced_to_ = 0;
};

}  // namespace printers
