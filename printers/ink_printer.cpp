/*
 * Each run of ink or light takes the same path: it first widens the extent, then the marked span
 * when tracing, and last goes to the page, whose answer becomes an error, a warning or nothing.
 * The extent therefore also counts dots that the page drops.
 */
#include "printers/ink_printer.h"

#include <algorithm>

namespace printers {

// The limit on growth is never below 1024 lines: a height of 300 gives 1024, one of 1000 gives
// 2000.
InkPrinter::InkPrinter(const PageSetup& setup, int width, int dpi)
    : page_(width, setup.page_height, std::max(2 * setup.page_height, 1024)),
      x_resolution_(dpi ? dpi : setup.x_resolution),
      y_resolution_(dpi ? dpi : setup.y_resolution),
      keep_planes_(setup.keep_planes) {}

bool InkPrinter::place(Ink ink, int y, int x, const DotRun& run, std::size_t offset) {
  reach(y, x, run.dot_count);
  if (tracing()) mark(y, x, run.dot_count);
  return note(page_.put(ink, y, x, run), y, offset);
}

bool InkPrinter::place_light(int y, int x, const LightRun& run, std::size_t offset) {
  reach(y, x, run.count);
  if (tracing()) mark(y, x, run.count);
  return note(page_.put_light(y, x, run), y, offset);
}

void InkPrinter::reach(int y, int x, std::size_t count) {
  placed_ = true;
  // One past the last dot: x 10 with 8 dots reaches 18. The cap at 2^30 keeps the cast to int in
  // range.
  const long across = static_cast<long>(x) + static_cast<long>(count);
  extent_.width = std::max(extent_.width, static_cast<int>(std::min(across, 1L << 30)));
  extent_.height = std::max(extent_.height, static_cast<int>(std::min(static_cast<long>(y) + 1, 1L << 30)));
}

void InkPrinter::mark(int y, int x, std::size_t count) {
  if (count == 0) return;
  // This end is inclusive, unlike the extent's: x 10 with 8 dots ends at 17.
  const long last = std::min(static_cast<long>(x) + static_cast<long>(count) - 1, 1L << 30);
  if (marked_rows_.empty()) {
    marked_rows_ = {y, y};
    marked_columns_ = {x, static_cast<int>(last)};
    return;
  }
  marked_rows_ = {std::min(marked_rows_.first, y), std::max(marked_rows_.last, y)};
  marked_columns_ = {std::min(marked_columns_.first, x), std::max(marked_columns_.last, static_cast<int>(last))};
}

bool InkPrinter::note(const PutResult& r, int y, std::size_t offset) {
  // A refused run returns here, before it can use up either of the one-time warnings below.
  if (r.off_paper) {
    fail(offset, "raster line " + std::to_string(y) + " is far past the end of the paper (" +
                     std::to_string(page_.max_height()) + " lines kept)");
    return false;
  }
  if (r.past_right_edge && !warned_right_edge_) {
    warned_right_edge_ = true;
    warn(offset, "dots past the right edge of the paper (" + std::to_string(page_.width()) + " dots) dropped, line " +
                     std::to_string(y));
  }
  if (r.grew && !warned_grew_) {
    warned_grew_ = true;
    warn(offset, "picture runs past the end of the paper: the page grew to line " + std::to_string(y));
  }
  return true;
}

}  // namespace printers
