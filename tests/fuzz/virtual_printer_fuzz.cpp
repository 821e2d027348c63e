// Every virtual printer, found through make_virtual_printer over the modules of the build, fed
// any bytes in blocks of changing size on the page its module describes. A printer may refuse the
// stream or warn, but must not crash, read or write out of bounds, or run away with memory.
//
// Input: the module (first byte, over every module; one without a printer ends the run), the pass
// count (second byte: 1, 3 or 4), the block sizes (third byte), the sheet's starting height
// (fourth byte), then the stream.
#include <algorithm>
#include <vector>

#include "fuzz_modules.h"
#include "fuzz_pc.h"
#include "printers/registry.h"

namespace {

struct PrinterTarget {
  const char* module;
  printers::PageSetup setup;
  bool has_printer;
};

// The page each module describes, as the preview sets its printer up, in the order of the modules.
std::vector<PrinterTarget> targets() {
  std::vector<PrinterTarget> found;
  for (const fuzz::FuzzModule& m : fuzz::modules()) {
    platform::CountingSink nowhere;
    fuzz::FuzzPc pc(m.image(), nowhere);
    pc.block.call(pc.module, driver::DriverFunction::Describe);
    const driver::DriverBlock b = pc.block.view();
    const printers::PageSetup setup{b.page_width(), b.page_height(), b.x_resolution(), b.y_resolution(), 1};
    found.push_back({m.name, setup, printers::make_virtual_printer(m.name, setup) != nullptr});
  }
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<PrinterTarget> all = targets();
  if (size < 4) return 0;
  const PrinterTarget& target = all[data[0] % all.size()];
  if (!target.has_printer) return 0;
  printers::PageSetup setup = target.setup;
  constexpr int pass_counts[] = {1, 3, 4};
  setup.pass_count = pass_counts[data[1] % 3];
  const std::uint8_t block_seed = data[2];
  // The paper's width as the module describes it; a short sheet, which grows as lines arrive,
  // keeps each run cheap.
  setup.page_height = std::min(setup.page_height, 1 + data[3] % 64);
  auto printer = printers::make_virtual_printer(target.module, setup);
  std::size_t at = 4;
  for (std::size_t k = 0; at < size; ++k) {
    const std::size_t block = std::min<std::size_t>(size - at, 1 + (block_seed + k * 31) % 257);
    printer->write(data + at, block);
    at += block;
  }
  const printers::Page page = printer->finish();
  (void)page;
  (void)printer->error();
  (void)printer->warnings();
  return 0;
}
