// The command trace: each printer reports every command it reads, the data it took included,
// with the rows and columns it marked; the commands follow one another without gaps; a stream
// of several jobs names each command's page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers/command_trace.h"
#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

// "OFFSET LENGTH page N: what (rows a-b, columns c-d)", one a command.
std::vector<std::string> lines_of(const std::vector<TraceLine>& trace) {
  std::vector<std::string> lines;
  for (const auto& c : trace) {
    std::string line = std::to_string(c.offset) + " " + std::to_string(c.length) + " page " + std::to_string(c.page) +
                       ": " + c.what;
    // An empty row range means the command marked nothing, and the whole bracket is left out,
    // columns too. An ink block of 0 bytes therefore ends at its byte count.
    if (!c.rows.empty())
      line += " (rows " + std::to_string(c.rows.first) + "-" + std::to_string(c.rows.last) + ", columns " +
              std::to_string(c.columns.first) + "-" + std::to_string(c.columns.last) + ")";
    lines.push_back(line);
  }
  return lines;
}

// Runs one stream through a new printer and returns its trace as text. The piece size goes on to
// print, so the same bytes can arrive in different portions; each call has its own printer and
// recorder, and no state carries over between runs.
std::vector<std::string> trace_of(const char* module, const PageSetup& setup, const std::vector<std::uint8_t>& stream,
                                  std::size_t piece = 0) {
  auto printer = make_virtual_printer(module, setup);
  EXPECT_TRUE(printer);
  TraceRecorder recorder;
  // The printer is given only the recorder's address, so the recorder has to stay alive until
  // print has finished. The lines are turned into strings of their own before it goes.
  printer->set_trace(&recorder);
  print(*printer, stream, piece);
  return lines_of(recorder.lines());
}

struct TraceCase {
  const char* what;
  const char* module;
  PageSetup setup;
  // Written in the notation bytes_of reads: bare pairs are hex bytes and quoted text stands for
  // its characters, so '001' is three bytes and 30 is one.
  const char* stream;
  // Offsets count from 0 and each command starts where the last one ended. In the banded case 0 +
  // 8 = 8, 8 + 9 = 17 and 17 + 7 = 24. A new or changed command shifts the offsets of all lines
  // after it.
  std::vector<std::string> expected;
};

// The table is built at the first call and lives to the end of the program, so the returned
// reference stays valid.
const std::vector<TraceCase>& trace_cases() {
  // The first card job tests data that looks like commands. Rows are 32 dots, 4 bytes: 9B 57 00 80
  // at offset 12 is row 1, while 9B 57 00 00 at 16 ends the pass. In the second pass the row at 28
  // starts with 04, yet only the 04 at 32 ends the job. In the dot-matrix case, spacing of 24/216
  // inch is 8 rows at 72 per inch, so the line feed leaves the paper at row 8.
  static const std::vector<TraceCase> cases = {
      {"a card job whose lines begin like commands",
       "drv_orvane",
       {.page_width = 32, .page_height = 4, .x_resolution = 300, .y_resolution = 300},
       "9B 50 00 04 00 01 07 00  FF FF 00 00  9B 57 00 80  9B 57 00 00  9B 50 00 04 00 01 0A 00  04 00 00 00  04",
       {"0 8 page 1: page header: pass 1 (yellow) begins at row 0",
        "8 4 page 1: raster line: row 0 (yellow), 4 bytes (rows 0-0, columns 0-31)",
        "12 4 page 1: raster line: row 1 (yellow), 4 bytes (rows 1-1, columns 0-31)",
        "16 4 page 1: end of pass 1 after 2 rows", "20 8 page 1: page header: pass 2 (magenta) begins at row 0",
        "28 4 page 1: raster line: row 0 (magenta), 4 bytes (rows 0-0, columns 0-31)", "32 1 page 1: end of job"}},
      {"two card jobs, the second the first's page 2",
       "drv_orvane",
       {.page_width = 32, .page_height = 4, .x_resolution = 300, .y_resolution = 300},
       "9B 50 00 04 00 01 24 00  80 00 00 01  04  9B 50 00 04 00 01 24 00  00 00 00 00  04",
       {"0 8 page 1: page header: pass 1 (black) begins at row 0",
        "8 4 page 1: raster line: row 0 (black), 4 bytes (rows 0-0, columns 0-31)", "12 1 page 1: end of job",
        "13 8 page 2: page header: pass 1 (black) begins at row 0",
        "21 4 page 2: raster line: row 0 (black), 4 bytes (rows 0-0, columns 0-31)", "25 1 page 2: end of job"}},
      {"a banded group: two inks of its first line, one of its second, and the advance",
       "drv_band4g",
       {.page_width = 1020, .page_height = 8, .x_resolution = 120, .y_resolution = 120},
       "1B 'g' 30 '001' 20 80  1B 'g' 34 '002' 20 00 40  1B 'g' 31 '000' 20  1B 'k' '1'",
       {"0 8 page 1: ink block: black of line 0 of the band (row 0), 1 byte (rows 0-0, columns 0-7)",
        "8 9 page 1: ink block: magenta of line 0 of the band (row 0), 2 bytes (rows 0-0, columns 0-15)",
        "17 7 page 1: ink block: black of line 1 of the band (row 1), 0 bytes",
        "24 3 page 1: band end ESC 'k' '1': the band at rows 0-3 printed, the paper moves 4 rows"}},
      {"a separation page of one pass: a line, a pass switch, a line and the page end",
       "drv_sep300_4paper",
       {.page_width = 64, .page_height = 4, .x_resolution = 300, .y_resolution = 300, .pass_count = 0},
       "11 1B 4B 01 00 80 0A 1B 25 45 1B 4B 02 00 00 01 0A 1B 35",
       {"0 1 page 1: page start", "1 6 page 1: raster line: row 0 of pass 1, 1 byte (rows 0-0, columns 0-7)",
        "7 3 page 1: pass switch: pass 2 begins at row 0",
        "10 7 page 1: raster line: row 0 of pass 2, 2 bytes (rows 0-0, columns 0-15)", "17 2 page 1: end of page"}},
      {"a dot-matrix band of two columns, a line feed and the form feed",
       "drv_dotmatrix",
       {.page_width = 64, .page_height = 32, .x_resolution = 120, .y_resolution = 72},
       "1B '@' 1B 'A' 08 1B 'L' 02 00 80 01 0D 0A 'x' 0C",
       {"0 2 page 1: ESC @: reset", "2 3 page 1: ESC A: line spacing 24/216 inch",
        "5 6 page 1: ESC L: 2 graphics columns of 8 pins at 120 per inch, the paper at row 0 (rows 0-7, columns 0-1)",
        "11 1 page 1: carriage return", "12 1 page 1: line feed: the paper at row 8",
        "13 1 page 1: character: prints as blank space, the head moves one character",
        "14 1 page 1: form feed: the page comes out"}},
      {"an ink-jet row of one plane",
       "drv_paintjet",
       {.page_width = 64, .page_height = 8, .x_resolution = 180, .y_resolution = 180},
       "1B '*t180R' 1B '*r1A' 1B '*b1W' 80 1B '*rB' 1B 'E'",
       {"0 7 page 1: ESC * t 180 R: raster resolution",
        "7 5 page 1: ESC * r 1 A: raster graphics start at dot 0, 64 dots wide",
        "12 6 page 1: ESC * b 1 W: plane 0 of row 0, 1 byte, the row ends (rows 0-0, columns 0-7)",
        "18 4 page 1: ESC * r B: raster graphics end", "22 2 page 1: ESC E: reset"}},
      {"the null printer's empty stream", "drv_null", {.page_width = 8, .page_height = 8}, "", {}},
  };
  return cases;
}

TEST(CommandTrace, EveryPrinterReportsItsCommands) {
  for (const auto& c : trace_cases()) {
    SCOPED_TRACE(c.what);
    const auto stream = bytes_of(c.stream);
    // This run uses the default piece size and is the reference for the loop below. The split runs
    // are compared with it and not with the table, so a failure there points to the splitting
    // alone.
    const auto lines = trace_of(c.module, c.setup, stream);
    EXPECT_EQ(lines, c.expected);
    // Pieces of any size make the same trace.
    for (std::size_t piece = 1; piece <= 3; ++piece) EXPECT_EQ(trace_of(c.module, c.setup, stream, piece), lines) << piece;
  }
}

// The trace ends with the last command read whole before the byte the printer could not read.
TEST(CommandTrace, EndsBeforeTheByteThePrinterRefused) {
  struct Refused {
    const char* module;
    PageSetup setup;
    const char* stream;
    std::vector<std::string> expected;
    // Where the refused byte itself lies, counted from the start of the stream, not where its
    // command begins.
    std::size_t offset;
  };
  // The ink block fills offsets 0 to 7. The 1B at 8 could still begin a valid command, so the
  // refusal comes at 9, on the q. The null printer takes no data, so its first byte is refused at
  // 0 and the trace stays empty.
  const Refused cases[] = {
      {"drv_band4g", {.page_width = 1020, .page_height = 8}, "1B 'g' 30 '001' 20 80  1B 'q'",
       {"0 8 page 1: ink block: black of line 0 of the band (row 0), 1 byte (rows 0-0, columns 0-7)"}, 9},
      {"drv_null", {.page_width = 8, .page_height = 8}, "41", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const auto stream = bytes_of(c.stream);
    // Unlike trace_of, this call takes the module name and the bytes and returns the commands
    // together with the error, so one run shows both.
    const auto traced = trace_stream(c.module, c.setup, stream.data(), stream.size());
    // The result and, further down, its error are dereferenced, so each is asserted first: a
    // missing one ends the test there.
    ASSERT_TRUE(traced);
    EXPECT_EQ(lines_of(traced->commands), c.expected);
    ASSERT_TRUE(traced->error);
    EXPECT_EQ(traced->error->offset, c.offset) << traced->error->message;
  }
}

}  // namespace
}  // namespace printers
