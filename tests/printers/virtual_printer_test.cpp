/*
 * Checks that the registry builds a printer for each listed module name, then feeds randomly
 * generated streams to those printers. A generator writes a run of commands in the module's own
 * syntax, and the test damages a few bytes, writes the stream in random pieces and finishes the
 * page. It then checks the size of the pixel buffer and that a reported error lies within the
 * stream. Generator and test draw from the same random engine, so adding or removing a draw
 * changes the streams after it.
 */
#include "printers/registry.h"

#include "printers/separation/separation_framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace printers {
namespace {

TEST(MakeVirtualPrinter, ServesEachModuleWithAPrinter) {
  const PageSetup setup{.page_width = 1440, .page_height = 1710, .x_resolution = 180, .y_resolution = 180, .pass_count = 1};
  for (const char* module : {"drv_null", "drv_jx730", "drv_paintjet", "drv_sep300_4paper", "drv_sep300_3320", "drv_sep300_2592",
                             "drv_sep200_2048", "drv_sep203_1728", "drv_sep200_1600", "drv_band4g", "drv_band4i",
                             "drv_s5232", "drv_sep300_ascii", "drv_sep203_word",
                             "drv_contone_fs", "drv_contone_pcl", "drv_tek4693", "drv_orvane"}) {
    auto printer = make_virtual_printer(module, setup);
    ASSERT_NE(printer, nullptr) << module;
    EXPECT_FALSE(printer->error()) << module;
  }
  // Names must match whole: neither a prefix of drv_jx730 nor a longer name that starts with it
  // may yield a printer.
  for (const char* module : {"", "drv_jx73", "drv_jx7300"}) EXPECT_EQ(make_virtual_printer(module, setup), nullptr) << module;
}

}  // namespace
}  // namespace printers

namespace printers {
namespace {

// A plausible stream for the module: a run of its own commands with sizes and numbers of any
// kind, so that the printer gets deep into its parser before the mutations below trip it.
std::vector<std::uint8_t> plausible_stream(std::string_view module, std::mt19937& rng) {
  // Both ends are included, so any(0, 1) is an even choice and any(0, 19) == 0 is one in twenty.
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::uint8_t> out;
  auto put = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  };
  auto text = [&](const std::string& t) { out.insert(out.end(), t.begin(), t.end()); };
  auto data = [&](int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(any(0, 255)));
  };
  // Null for modules that have no separation framing; they need a branch of their own in the
  // command loop below.
  const SeparationFraming* framing = find_separation_framing(module);
  auto code = [&](const Command& c) { out.insert(out.end(), c.bytes.begin(), c.bytes.begin() + c.size); };
  if (module == "drv_paintjet") text("\x1B*t180R\x1B*r" + std::to_string(any(1, 3)) + "U\x1B*r1A");
  auto word = [&](int v) { put({v & 0xFF, (v >> 8) & 0xFF}); };
  // These three send one complete image and return here, so the command loop and the closing codes
  // further down don't apply to them.
  if (module == "drv_contone_fs" || module == "drv_contone_pcl" || module == "drv_tek4693") {
    const int w = any(1, 300), h = any(1, 30);
    const bool colour = any(0, 1) == 1;
    if (module == "drv_contone_fs") {
      // The literals are split after the escape where the next character is a hex digit: "\x1Ce"
      // would be read as one escape, not as 0x1C and the letter e.
      text("\x1B" "c1\x1Cy0,2,8,1,1.\x1C" "e" + std::to_string(any(0, 2000)) + "," + std::to_string(any(0, 100)) + ",0.\x1Cv4.");
      text("\x1C\\" + std::to_string(w) + "," + std::to_string(h) + ",0,1/1,1/1,.");
      // Half the time one byte too many follows the image, so the closing commands arrive one byte
      // late.
      data(3 * w * h + any(0, 1));
      text("\x1B\\-\x1B\\.");
    } else if (module == "drv_contone_pcl") {
      text("\x1B" "E\x1B*t240$\x1B&l0e" + std::to_string(any(0, 99)) + "X\x1B&a0L\x1B*p" + std::to_string(any(0, 3000)) + "x" +
           std::to_string(any(0, 3000)) + "Y");
      put({0x1B, 'h', '2', 'T', 1, 0, 0x1B, 'h', '2', 'T', 0, colour ? 1 : 2});
      word(any(0, 0xFFFF)), word(any(0, 0xFFFF)), word(w), word(h);
      data((colour ? 3 : 1) * w * h + any(0, 1));
      put({0x0C});
    } else {
      // Width and height are sent as two six-bit halves, each with bit 7 set: 300 is 4 * 64 + 44,
      // so 0x84 0xAC.
      std::vector<std::uint8_t> request{0x14, 0xD9, 0xC0, static_cast<std::uint8_t>(0x80 | (w >> 6)), static_cast<std::uint8_t>(0x80 | (w & 0x3F)),
                                        0xC0, static_cast<std::uint8_t>(0x80 | (h >> 6)), static_cast<std::uint8_t>(0x80 | (h & 0x3F)),
                                        0xC2, 0xC0, 0x81, 0xC1, 0x80, static_cast<std::uint8_t>(0x80 | any(0, 63)), 0xCD, 0xC1,
                                        static_cast<std::uint8_t>(0xC0 | any(0, 3)), static_cast<std::uint8_t>(colour ? 0xC3 : 0xD3),
                                        0xC1, 0xC1, 0xC0, 0xC3, 0xC9, 0x95, 0x82};
      // Summed over the request before the checksum and the closing 0x02 are appended, since
      // neither is part of the sum. Its low seven bits are kept and bit 7 is set, as in the size
      // bytes.
      unsigned sum = 0;
      for (std::uint8_t b : request) sum += b;
      request.push_back(static_cast<std::uint8_t>((sum & 0x7F) | 0x80));
      request.push_back(0x02);
      put({0x05});
      out.insert(out.end(), request.begin(), request.end());
      for (int y = 0; y < h; ++y) data(3 * w), put({0x02});
      put({0x01});
    }
    return out;
  }
  if (framing) code(framing->page_start);
  // Pads with leading zeros by cutting the front off a six-digit number: 45 at width 3 is 100045,
  // which leaves 045. The value must fit the width or its leading digits are lost.
  auto digits = [&](int v, int width) { text(std::to_string(100000 + v).substr(6 - width)); };
  if (module == "drv_sep300_ascii") put({0x1B, 'Z', 0x1B, 'N', '0', '1'});
  if (module == "drv_sep203_word") {
    const int bytes = any(0, 60), lines = any(0, 12);
    put({0x1B, '4', any(0, 255), any(0, 1), lines, 0, any(0, 80), 0, (bytes * 8) & 0xFF, (bytes * 8) >> 8});
    // The data may run up to two bytes short or long. With no bytes or lines the total can fall
    // below zero, and data() then adds nothing.
    data(3 * bytes * lines + any(-2, 2));
  }
  const auto orvane_header = [&] { put({0x9B, 0x50, 0x00, 0x04, 0x00, any(1, 20), any(0, 1) ? 0x07 : 0x28, 0x00}); };
  if (module == "drv_orvane") orvane_header();
  for (int command = any(0, 40); command > 0; --command) {
    if (module == "drv_sep203_word") break;
    if (module == "drv_sep300_ascii") {
      const int bytes = any(0, 60), lines = any(0, 12);
      put({0x1B, 'I', any('0', '3')});
      digits(any(0, 80), 4), digits(any(0, 400), 4), digits(bytes, 3), digits(lines, 4);
      data(bytes * lines);
    } else if (module == "drv_s5232") {
      if (any(0, 19) == 0) {
        put({0x1B, 0x03});
      } else {
        const int n = any(0, 400);
        // The length goes high byte first here, 400 being 01 90, unlike the low-first count of the
        // separation framing below.
        put({0x1B, 0x34, n >> 8, n & 0xFF, 0x81});
        data(n);
      }
    } else if (module == "drv_jx730") {
      const int n = any(0, 320);
      if (any(0, 4) == 0) {
        put({0x1B, 'A'});
      } else {
        put({0x1B, 'I', any(0x30, 0x3F)});
        // 45 becomes 1045 and then 045; n stays below 1000, so there are always three digits.
        text(std::to_string(1000 + n).substr(1));  // three digits
        data(n);
      }
    } else if (module == "drv_band4g" || module == "drv_band4i") {
      const bool g = module == "drv_band4g";
      if (any(0, 4) == 0) {
        text(g ? "\x1Bk1" : "\x1B" "A");
      } else {
        put({0x1B, g ? 'g' : 'I', any(0x30, 0x3F)});
        text(g ? "128 " : "128");
        data(128);
      }
    } else if (module == "drv_paintjet") {
      const int n = any(-5, 200);
      // Values 6 to 9 fall to the default, so four commands in ten carry raster data.
      switch (any(0, 9)) {
        case 0: text("\x1B*t" + std::to_string(any(0, 400)) + "R"); break;
        case 1: text("\x1B*r" + std::to_string(any(0, 4)) + "U"); break;
        case 2: text("\x1B&a" + std::to_string(any(-3000, 3000)) + "H"); break;
        case 3: text("\x1B*b" + std::to_string(any(-10, 100)) + "Y"); break;
        case 4: text(any(0, 1) ? "\x1B*rB" : "\x1B" "E"); break;
        case 5:  // what other drivers send: compression, moves in dots and decipoints, ejects
          switch (any(0, 4)) {
            case 0: text("\x1B*b" + std::to_string(any(0, 4)) + "M"); break;
            case 1: text("\x1B*p" + std::to_string(any(-300, 3000)) + (any(0, 1) ? "X" : "Y")); break;
            case 2: text("\x1B&a" + std::to_string(any(-3000, 3000)) + "V"); break;
            case 3: text(any(0, 1) ? "\x0C" : "\x1B&l0H"); break;
            default: text("\x1B*r" + std::to_string(any(0, 40)) + (any(0, 1) ? "S" : "T")); break;
          }
          break;
        // A negative count goes into the command as written, but no data follows it.
        default: text("\x1B*b" + std::to_string(n) + (any(0, 1) ? "V" : "W")), data(std::max(n, 0)); break;
      }
    } else if (module == "drv_orvane") {
      if (any(0, 9) == 0) {
        put({0x9B, 0x57, 0x00, 0x00});
        orvane_header();
      } else {
        data(any(1, 500));
      }
    } else if (any(0, 19) == 0) {
      // Reached by the separation framings alone; any other module would dereference a null
      // framing here.
      code(framing->pass_switch);
    } else {
      code(framing->line_header);
      int n = framing->device_line_bytes;
      if (n == 0) {
        n = any(0, 500);
        put({n & 0xFF, n >> 8});
      }
      // One line in six is a byte too long. On the counted device the count has already been
      // written, so the extra byte stands where the line end is due.
      data(n + (any(0, 5) == 0 ? 1 : 0));
      code(framing->line_end);
    }
  }
  if (module == "drv_paintjet") text("\x1B*rB\x1B" "E");
  if (framing) code(framing->page_end);
  if (module == "drv_sep300_ascii") put({0x1B, 'P', '4'});
  if (module == "drv_s5232") put({0x1B, 0x03});
  if (module == "drv_orvane") put({0x04});
  return out;
}

// Whatever a stream holds, a printer takes it in blocks of any size, never reads or writes
// outside what it owns, and names an offset inside the stream for the first thing it could not
// understand.
TEST(AnyStream, EveryPrinterSurvivesItAndNamesAnOffsetInside) {
  // The fixed seed repeats the same run with a given standard library, but the standard leaves the
  // distribution's algorithm open, so another library may produce other streams.
  std::mt19937 rng(4693);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (const char* module : {"drv_jx730", "drv_paintjet", "drv_sep300_4paper", "drv_sep300_3320", "drv_sep300_2592",
                             "drv_sep200_2048", "drv_sep203_1728", "drv_sep200_1600", "drv_band4g", "drv_band4i",
                             "drv_s5232", "drv_sep300_ascii", "drv_sep203_word",
                             "drv_contone_fs", "drv_contone_pcl", "drv_tek4693", "drv_orvane"}) {
    std::size_t deepest = 0;
    for (int round = 0; round < 200; ++round) {
      // The ranges go beyond valid jobs on purpose of coverage: 2 passes, for one, is refused by a
      // separation printer at offset 0, and widths need not match the device line.
      const PageSetup setup{.page_width = any(1, 3400), .page_height = any(1, 64), .x_resolution = 300,
                            .y_resolution = 300, .pass_count = any(0, 5)};
      std::vector<std::uint8_t> stream = plausible_stream(module, rng);
      for (auto& b : stream)
        if (any(0, 499) == 0) b = static_cast<std::uint8_t>(any(0, 255));
      auto printer = make_virtual_printer(module, setup);
      ASSERT_NE(printer, nullptr);
      // Writing goes on after an error, so a printer must also accept bytes once it has failed. A
      // stream without commands, possible for drv_jx730, is finished without a single write.
      for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min(stream.size() - at, static_cast<std::size_t>(any(1, 700)));
        printer->write(stream.data() + at, n);
        at += n;
      }
      const Page page = printer->finish();
      // The buffer must match the page's dimensions, three bytes a pixel, even when the stream was
      // refused.
      EXPECT_EQ(page.rgb.size(), static_cast<std::size_t>(page.width) * page.height * 3) << module;
      if (printer->error()) {
        // An offset equal to the stream's length is allowed, as that is where a stream that ends
        // too early is reported.
        EXPECT_LE(printer->error()->offset, stream.size()) << module << ": " << printer->error()->message;
        deepest = std::max(deepest, printer->error()->offset);
      }
    }
    // Some streams must get well into the parser for the run to show anything.
    EXPECT_GT(deepest, 400u) << module;
  }
}

}  // namespace
}  // namespace printers
