#pragma once
// The common body of the virtual printers that put ink dots on paper: the page, the resolution,
// and one warning per kind of dot that did not fit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "printers/ink_page.h"
#include "printers/language/hex_byte.h"
#include "printers/virtual_printer.h"

namespace printers {

// "1 byte", "2 bytes": a count as a trace says it.
inline std::string byte_count(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The ink as a trace names it.
inline const char* ink_name(Ink ink) {
  constexpr const char* names[ink_count] = {"cyan", "magenta", "yellow", "black"};
  return names[static_cast<int>(ink)];
}

class InkPrinter : public VirtualPrinter {
 public:
  // Commands go to the parser byte by byte; the data a command announced goes in runs.
  // Read alone (not in a sequence of jobs) a printer never stops before a byte: it reads the
  // stream as one job and says what in it cannot belong to that job.
  void write(const std::uint8_t* data, std::size_t count) final { write_job(data, count); }

  std::size_t write_job(const std::uint8_t* data, std::size_t count) final {
    std::size_t i = 0;
    while (i < count && !error_ && !next_job_) {
      if (in_data()) {
        i += take_data(data + i, count - i);
      } else {
        step(data[i]);
        if (next_job_) break;
        ++i;
        ++offset_;
      }
    }
    return i;
  }
  bool next_job_begins() const final { return next_job_; }
  bool printed_anything() const final { return placed_; }
  Extent extent() const final { return extent_; }
  void start_at(std::size_t offset) final {
    offset_ = offset;
    in_sequence_ = true;
  }

 protected:
  // The parser of one stream: whether the next bytes are a command's data, taking a run of them
  // (the parser moves offset_ past what it took), and one byte of command.
  virtual bool in_data() const = 0;
  virtual std::size_t take_data(const std::uint8_t* data, std::size_t available) = 0;
  virtual void step(std::uint8_t byte) = 0;

  // The page is `width` dots across and the setup's height; it may grow to twice that. Its
  // resolution is the setup's, or `dpi` in both directions for a printer that has only one.
  InkPrinter(const PageSetup& setup, int width, int dpi = 0);

  // Places a run of dots that the stream carried at `offset`. Returns false, with the protocol
  // error set, when the run lies so far down that it is off any paper.
  bool place(Ink ink, int y, int x, const DotRun& run, std::size_t offset);
  // The same for light samples.
  bool place_light(int y, int x, const LightRun& run, std::size_t offset);

  // The page as printed; with each ink's plane too when the setup asked for them.
  Page render() const {
    Page page = page_.render(x_resolution_, y_resolution_);
    if (keep_planes_) page.planes = page_.ink_planes();
    return page;
  }

  // Reports the command ending before `end` with the rows and columns placed since the last one.
  void report_marked(std::size_t end, std::string_view what) {
    report(end, what, marked_rows_, marked_columns_);
    marked_rows_ = {};
    marked_columns_ = {};
  }

  // Called from step() after this job's end, with a byte that begins another job: in a sequence of
  // jobs the byte is left for the printer of the next one, and true returned. Read alone the
  // printer takes the byte itself (false), as the one job it reads.
  bool next_job() {
    if (in_sequence_) next_job_ = true;
    return in_sequence_;
  }
  bool in_sequence() const { return in_sequence_; }

  InkPage page_;
  std::size_t offset_ = 0;  // stream offset of the next byte

 private:
  void reach(int y, int x, std::size_t count);
  void mark(int y, int x, std::size_t count);
  // Warns once per kind of trouble; false when the run was off the paper.
  bool note(const PutResult& r, int y, std::size_t offset);

  int x_resolution_;
  int y_resolution_;
  bool keep_planes_;
  bool warned_right_edge_ = false;
  bool warned_grew_ = false;
  bool next_job_ = false;
  bool in_sequence_ = false;
  bool placed_ = false;  // a run of dots or light was placed
  Extent extent_;
  RowSpan marked_rows_;  // placed since the last reported command, when tracing
  ColumnSpan marked_columns_;
};

}  // namespace printers
