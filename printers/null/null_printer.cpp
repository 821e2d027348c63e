/*
 * Any byte written is an error, and finishing gives a white page whatever came before.
 */
#include "printers/null/null_printer.h"

#include <algorithm>
#include <string>

#include "printers/language/hex_byte.h"

namespace printers {
namespace {

class NullPrinter final : public VirtualPrinter {
 public:
  explicit NullPrinter(const PageSetup& setup) : setup_(setup) {}

  void write(const std::uint8_t* data, std::size_t count) override {
    // An empty write is no error. The offset moves on by the whole count, so a later write reports
    // its own place in the stream.
    if (count > 0) fail(offset_, "byte " + hex_byte(data[0]) + ": this printer takes no bytes");
    offset_ += count;
  }

  Page finish() override {
    Page page;
    // A negative size becomes 0, which keeps the byte count below from wrapping to a huge number.
    page.width = std::max(setup_.page_width, 0);
    page.height = std::max(setup_.page_height, 0);
    page.x_resolution = setup_.x_resolution;
    page.y_resolution = setup_.y_resolution;
    // Three bytes a dot, all 0xFF for white: 10 by 20 dots take 600 bytes.
    page.rgb.assign(static_cast<std::size_t>(page.width) * page.height * 3, 0xFF);
    return page;
  }

 private:
  PageSetup setup_;
  std::size_t offset_ = 0;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_null_printer(const PageSetup& setup) { return std::make_unique<NullPrinter>(setup); }

}  // namespace printers
