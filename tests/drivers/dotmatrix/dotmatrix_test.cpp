// drv_dotmatrix against a small PC: what it publishes, the bands it sends for a job, the diffusion
// over the whole paper, darkness through the tone table, and the geometry it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "driver_core/pipeline/scaling.h"
#include "tests/support/module_images.h"
#include "tests/support/single_pass_host.h"

using namespace driver;
using namespace single_pass_test;
using test_support::first_difference;

namespace {

struct DotMatrixHost : SinglePassHost {
  DotMatrixHost() : SinglePassHost(drv_dotmatrix_image()) {}
};

Bytes block_bytes(const HostBlock& b) { return {b.bytes(), b.bytes() + kMaxBlockSize}; }

const std::string kSetUp = "1B 40 1B 41 08";

// Left half white, right half black.
Picture half_black(int width, int lines) {
  Bytes line;
  for (int plane = 0; plane < 3; ++plane)
    for (int x = 0; x < width; ++x) line.push_back(x < width / 2 ? 0xFF : 0x00);
  return Picture{width, lines, std::vector<Bytes>(static_cast<std::size_t>(lines), line)};
}

std::string repeated(int count, const char* byte) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::string(" ") + byte;
  return s;
}

// The printer's dot rule written out on plain arrays: every column of the paper, full ink printing
// and passing on what it was carried, the whole error spread over six neighbours.
struct ReferencePrinter {
  explicit ReferencePrinter(int paper_columns) : columns(paper_columns) {
    for (auto& l : line) l.assign(static_cast<std::size_t>(columns) + 3, 0);
  }
  // One dot row from `densities` (zero beyond their end); true per column that prints.
  std::vector<bool> row(const Bytes& densities) {
    std::vector<std::uint8_t>& P = line[static_cast<std::size_t>(current)];
    std::vector<std::uint8_t>& Q = line[static_cast<std::size_t>(next)];
    std::vector<std::uint8_t>& R = line[static_cast<std::size_t>(spare)];
    const int p = current;
    current = next;
    next = spare;
    spare = p;
    std::vector<bool> dots(static_cast<std::size_t>(columns));
    for (int x = 1; x <= columns; ++x) {
      int v = static_cast<std::size_t>(x - 1) < densities.size() ? densities[static_cast<std::size_t>(x - 1)] : 0;
      if (v >= 1 && v <= 3) v = 4;
      int e = v == 255 ? P[static_cast<std::size_t>(x)] : v + P[static_cast<std::size_t>(x)];
      if (v == 255 || e > 255) dots[static_cast<std::size_t>(x - 1)] = true;
      if (v != 255 && e > 255) e -= 256;
      const auto a = static_cast<std::uint8_t>(e / 4), h = static_cast<std::uint8_t>(e / 8);
      auto at = [](std::vector<std::uint8_t>& l, int i) -> std::uint8_t& { return l[static_cast<std::size_t>(i)]; };
      at(P, x + 1) = static_cast<std::uint8_t>(at(P, x + 1) + a);
      at(P, x + 2) = static_cast<std::uint8_t>(at(P, x + 2) + h);
      at(Q, x) = static_cast<std::uint8_t>(at(Q, x) + a);
      at(Q, x - 1) = static_cast<std::uint8_t>(at(Q, x - 1) + h);
      at(Q, x + 1) = static_cast<std::uint8_t>(at(Q, x + 1) + h);
      at(R, x) = h;
    }
    return dots;
  }

  int columns;
  std::array<std::vector<std::uint8_t>, 3> line;
  int current = 0, next = 1, spare = 2;
};

// The stream the printer should get for rows of densities, `n` columns sent per band.
Bytes expected_stream(ReferencePrinter& printer, const std::vector<Bytes>& rows, int n) {
  Bytes out = hex(kSetUp);
  std::vector<std::uint8_t> band(static_cast<std::size_t>(n));
  int filled = 0;
  auto send = [&] {
    for (std::uint8_t b : hex("1B 4C")) out.push_back(b);
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.insert(out.end(), band.begin(), band.end());
    out.push_back(0x0D);
    out.push_back(0x0A);
    std::fill(band.begin(), band.end(), 0);
    filled = 0;
  };
  for (const Bytes& densities : rows) {
    const std::vector<bool> dots = printer.row(densities);
    for (int x = 0; x < n; ++x)
      if (dots[static_cast<std::size_t>(x)])
        band[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(0x80 >> filled);
    if (++filled == 8) send();
  }
  if (filled) send();
  out.push_back(0x0C);
  return out;
}

int dots_in(const Bytes& stream) {
  int dots = 0;
  for (std::uint8_t b : stream) dots += std::popcount(b);
  return dots;
}

}  // namespace

TEST(DotMatrixDescribe, PublishesItsGroupsAndLeavesDeviceSettingAndPositions) {
  DotMatrixHost host;
  host.block.fill(0xFF);
  host.pc.clear();
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(host.pc.console(), "") << "no banner";
  const DriverBlock b = host.block.view();
  EXPECT_EQ(b.x_resolution(), 120);
  EXPECT_EQ(b.y_resolution(), 72);
  EXPECT_EQ(b.page_width(), 960);
  EXPECT_EQ(b.page_height(), 720);
  EXPECT_EQ(b.pass_count(), 1);
  EXPECT_EQ(b.line_buffer().segment, host.module.segment());
  expect_published_lists(host, {
                                   {b.dither_options(), 0, 0, {"No dither selection available."}},
                                   {b.color_options(), 0, 0, {"Black output"}},
                                   {b.status_messages(), 2, 0, {"Printing image."}},
                                   {b.paper_sizes(), 0x0D, 0, {"A size  8.5x11 inches.", "B size  17x11 inches."}},
                               });
  for (NumericSetting n : {b.contrast(), b.brightness()}) {
    EXPECT_EQ(n.kind(), 1);
    EXPECT_EQ(n.value(), 0);
    EXPECT_EQ(n.minimum(), 0);
    EXPECT_EQ(n.maximum(), 99);
  }
  EXPECT_EQ(b.black_level().kind(), 2);
  EXPECT_EQ(b.black_level().value(), 0);
  EXPECT_EQ(b.black_level().maximum(), 0);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(host.block.bytes()[block_offset::device_setting + i], 0xFF) << "device_setting is not published";
  EXPECT_EQ(static_cast<std::uint16_t>(b.x_position()), 0xFFFF);
  EXPECT_EQ(static_cast<std::uint16_t>(b.y_position()), 0xFFFF);
  EXPECT_TRUE(host.pc.sent().empty());
}

TEST(DotMatrixPaper, SelectPaperSetsTheWidthAndDescribeGoesBackToEntryZero) {
  DotMatrixHost host;
  host.block.view().paper_sizes().set_selection(1);
  EXPECT_EQ(host.call(DriverFunction::SelectPaper), 1);
  EXPECT_EQ(host.block.view().page_width(), 1632);
  EXPECT_EQ(host.block.view().page_height(), 720);
  for (std::int8_t bad : {2, -1, 100}) {
    host.block.view().paper_sizes().set_selection(bad);
    const Bytes before = block_bytes(host.block);
    EXPECT_EQ(host.call(DriverFunction::SelectPaper), 0) << int{bad};
    Bytes after = block_bytes(host.block);
    EXPECT_EQ(after, before) << "a refused paper changes nothing";
  }
  EXPECT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(host.block.view().page_width(), 960);
}

TEST(DotMatrixFunctions, NextPassSucceedsReservedFailsAndUnknownCodesComplainOnHandleZero) {
  DotMatrixHost host;
  host.pc.clear();
  EXPECT_EQ(host.call(DriverFunction::NextPass), 1);
  EXPECT_EQ(host.call(DriverFunction::Reserved4), 0);
  EXPECT_EQ(host.pc.console(), "");
  for (std::uint16_t code : {7, 0x8000, 0xFFFF}) {
    host.pc.clear();
    host.block.view().set_function_code(code);
    EXPECT_EQ(host.module.call(host.block.address()), 0);
    EXPECT_EQ(host.pc.console(), "\nerror in function number\n") << code;
  }
  EXPECT_TRUE(host.pc.sent().empty());
}

TEST(DotMatrixStream, EveryEightRowsGoOutAsOneBandAndEndJobSendsTheRest) {
  struct Case {
    const char* what;
    int lines;
    std::string expected;
  };
  const std::string band = "1B 4C 0A 00" + repeated(5, "00");
  const Case cases[] = {
      {"sixteen lines: two bands from PutLine, EndJob sends only the form feed", 16,
       kSetUp + band + repeated(5, "FF") + " 0D 0A " + band + repeated(5, "FF") + " 0D 0A 0C"},
      {"nine lines: one band from PutLine, the ninth row alone in the top bit from EndJob", 9,
       kSetUp + band + repeated(5, "FF") + " 0D 0A " + band + repeated(5, "80") + " 0D 0A 0C"},
  };
  for (const Case& c : cases) {
    DotMatrixHost host;
    const Bytes sent = host.print(half_black(10, c.lines), {.output_width = 10, .output_height = c.lines});
    EXPECT_EQ(first_difference(sent, hex(c.expected)), "") << c.what;
  }
}

TEST(DotMatrixStream, WhiteNeverPrintsAndBlackAlwaysDoesWhateverTheSettings) {
  for (std::int8_t setting : {0, 50, 99}) {
    DotMatrixHost host;
    const Bytes white =
        host.print(Picture::uniform(24, 8, 255, 255, 255),
                   {.output_width = 24, .output_height = 8, .contrast = setting, .brightness = setting});
    EXPECT_EQ(first_difference(white, hex(kSetUp + " 1B 4C 18 00" + repeated(24, "00") + " 0D 0A 0C")), "")
        << int{setting};
    const Bytes black =
        host.print(Picture::uniform(24, 8, 0, 0, 0),
                   {.output_width = 24, .output_height = 8, .contrast = setting, .brightness = setting});
    EXPECT_EQ(first_difference(black, hex(kSetUp + " 1B 4C 18 00" + repeated(24, "FF") + " 0D 0A 0C")), "")
        << int{setting};
  }
}

TEST(DotMatrixStream, APartWidthPictureSendsItsColumnsWhileTheDiffusionRunsOverThePaper) {
  // 500 columns of a grey ramp with black columns in it, on the 960-column paper: each band says
  // n = 500 (F4 01) and carries 500 bytes; the errors that run past the picture's edge come back
  // into it from the columns beyond, as on a paper 960 columns wide and not 500; and the black
  // columns print while passing on the error they were carried.
  const int width = 500, lines = 24;
  Picture p{width, lines, {}};
  std::vector<Bytes> rows;
  for (int y = 0; y < lines; ++y) {
    Bytes line, densities;
    for (int plane = 0; plane < 3; ++plane)
      for (int x = 0; x < width; ++x)
        line.push_back(x % 9 == 4 ? 0 : static_cast<std::uint8_t>(40 + (x * 7 + y * 5) % 180));
    for (int x = 0; x < width; ++x)
      densities.push_back(static_cast<std::uint8_t>(255 - line[static_cast<std::size_t>(x)]));
    p.lines.push_back(line);
    rows.push_back(densities);
  }
  DotMatrixHost host;
  const Bytes sent = host.print(p, {.output_width = width, .output_height = lines});
  ASSERT_GT(sent.size(), 9u);
  EXPECT_EQ(first_difference(Bytes(sent.begin() + 5, sent.begin() + 9), hex("1B 4C F4 01")), "");
  ReferencePrinter paper(960), picture_only(width);
  EXPECT_EQ(first_difference(sent, expected_stream(paper, rows, width)), "");
  EXPECT_NE(sent, expected_stream(picture_only, rows, width)) << "the fixture does not tell the two apart";
}

TEST(DotMatrixStream, WiderPaperDiffusesOverItsOwnColumns) {
  Picture p = Picture::uniform(700, 16, 150, 150, 150);
  std::vector<Bytes> rows(16, Bytes(700, 105));
  for (auto [paper, columns] : {std::pair<std::int8_t, int>{0, 960}, {1, 1632}}) {
    DotMatrixHost host;
    host.block.view().paper_sizes().set_selection(paper);
    ASSERT_EQ(host.call(DriverFunction::SelectPaper), 1);
    ReferencePrinter reference(columns);
    EXPECT_EQ(first_difference(host.print(p, {.output_width = 700, .output_height = 16, .paper = paper}),
                               expected_stream(reference, rows, 700)),
              "")
        << columns << " columns";
  }
}

TEST(DotMatrixStream, EnlargingRepeatsEverySourcePixelAndLineAtLeastOnce) {
  // 3 x 2 source pixels printed 8 x 5: the columns and rows come out as emit-then-test stepping
  // lays them, and every row of the print is one of the source lines.
  Picture p{3, 2, {}};
  p.lines.push_back({0, 255, 0, 0, 255, 0, 0, 255, 0});
  p.lines.push_back({255, 0, 255, 255, 0, 255, 255, 0, 255});
  DotMatrixHost host;
  const Bytes sent = host.print(p, {.output_width = 8, .output_height = 5});
  // Columns 0-2 from the first source pixel, 3-5 from the second, 6-7 from the third; rows 0-2
  // from the first line and rows 3-4 from the second (the top five bits of each column).
  EXPECT_EQ(first_difference(sent, hex(kSetUp + " 1B 4C 08 00 E0 E0 E0 18 18 18 E0 E0 0D 0A 0C")), "");
}

TEST(DotMatrixStream, BrightnessActsOnInkDensity) {
  // The tone table is applied to darkness: a higher brightness lifts the darkness and so prints
  // more dots, the opposite of what it does to a light value.
  int previous = -1;
  for (std::int8_t brightness : {0, 50, 99}) {
    DotMatrixHost host;
    const Bytes sent = host.print(Picture::uniform(64, 32, 200, 200, 200),
                                  {.output_width = 64, .output_height = 32, .brightness = brightness});
    const int dots = dots_in(Bytes(sent.begin() + 5, sent.end()));
    EXPECT_GT(dots, previous) << "brightness " << int{brightness};
    previous = dots;
  }
}

TEST(DotMatrixStream, FiveBitSamplesGoThroughTheFamilyTable) {
  struct Case {
    std::uint8_t five_bit, eight_bit;
  };
  for (const Case c : {Case{12, 80}, Case{13, 106}, Case{31, 255}, Case{0, 0}, Case{2, 14}}) {
    DotMatrixHost five, eight;
    const Bytes a = five.print(Picture::uniform(40, 12, c.five_bit, c.five_bit, c.five_bit),
                               {.output_width = 40, .output_height = 12, .bits = 5});
    const Bytes b = eight.print(Picture::uniform(40, 12, c.eight_bit, c.eight_bit, c.eight_bit),
                                {.output_width = 40, .output_height = 12, .bits = 8});
    EXPECT_EQ(first_difference(a, b), "") << "5-bit sample " << int{c.five_bit};
  }
}

TEST(DotMatrixGeometry, ReductionsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    int source_width, source_height, output_width, output_height;
  };
  const Case cases[] = {
      {"narrower than the source", 100, 10, 99, 10},
      {"shorter than the source", 100, 10, 100, 9},
      {"wider than the widest paper", 100, 10, 1633, 10},
      {"wider than the line buffer", 1366, 10, 1400, 10},
      {"no lines", 100, 0, 100, 0},
  };
  for (const Case& c : cases) {
    DotMatrixHost host;
    host.pc.clear();
    const Picture p = Picture::uniform(c.source_width, std::max(c.source_height, 1), 0, 0, 0);
    EXPECT_EQ(host.begin(Picture{c.source_width, c.source_height, p.lines},
                         {.output_width = c.output_width, .output_height = c.output_height}),
              0)
        << c.what;
    EXPECT_EQ(host.put_line(p.lines[0]), 0) << c.what;
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1) << c.what;
    EXPECT_TRUE(host.pc.sent().empty()) << c.what << ": a refused job sends nothing, not even a form feed";
  }
}

// Values emit-then-test stepping yields for `source` values printed as `output` (the same walk
// across a line and down the page).
int values_yielded(int source, int output) {
  const ScaleSteps s = scale_steps({static_cast<std::int16_t>(source), 1, static_cast<std::int16_t>(output), 1});
  std::uint16_t acc = 0;
  int n = 0;
  for (int i = 0; i < source; ++i) {
    do {
      ++n;
      acc = static_cast<std::uint16_t>(acc + s.x_step);
    } while (acc < s.x_limit);
    acc = static_cast<std::uint16_t>(acc - s.x_limit);
  }
  return n;
}

// A source size in `from`..`to` printed one value smaller than the stepping yields: {source, output}.
std::pair<int, int> size_with_an_extra_value(int from, int to, int step = 1) {
  for (int o = from; o < to; o += step)
    for (int w = o / 2; w < o; ++w)
      if (values_yielded(w, o) == o + 1) return {w, o};
  return {0, 0};
}

TEST(DotMatrixGeometry, TheValueTheSteppingAddsPastThePrintedWidthIsDropped) {
  // Emit-then-test stepping can yield one value more than the printed width; the printer line
  // holds exactly output_width values, so the extra one is dropped and the paper beyond the
  // picture stays white for the diffusion.
  const auto [source, output] = size_with_an_extra_value(20, 200);
  ASSERT_NE(source, 0) << "no size in range yields the extra value";

  Picture p = Picture::uniform(source, 8, 0, 0, 0);  // black: every value the stepping writes prints
  DotMatrixHost host;
  const Bytes sent = host.print(p, {.output_width = output, .output_height = 8});
  const std::string n = test_support::hex({static_cast<std::uint8_t>(output), static_cast<std::uint8_t>(output >> 8)});
  EXPECT_EQ(first_difference(sent, hex(kSetUp + " 1B 4C " + n + repeated(output, "FF") + " 0D 0A 0C")), "")
      << source << " pixels printed " << output << " wide";
  // Had the extra value reached column `output`, black there would hand no error on, but a grey
  // would: check a grey too against the printer that sees exactly `output` values.
  Picture grey = Picture::uniform(source, 16, 90, 90, 90);
  DotMatrixHost grey_host;
  ReferencePrinter reference(960);
  EXPECT_EQ(
      first_difference(
          grey_host.print(grey, {.output_width = output, .output_height = 16}),
          expected_stream(reference, std::vector<Bytes>(16, Bytes(static_cast<std::size_t>(output), 165)), output)),
      "");
}

TEST(DotMatrixGeometry, TheRowTheSteppingAddsPastThePrintedHeightIsNotPrinted) {
  // Down the page the same: a picture printed a whole number of bands tall sends exactly those
  // bands, and EndJob no band for a row past the printed height.
  const auto [lines, height] = size_with_an_extra_value(16, 400, 8);
  ASSERT_NE(lines, 0) << "no height in range yields the extra row";
  DotMatrixHost host;
  const Bytes sent = host.print(Picture::uniform(4, lines, 0, 0, 0), {.output_width = 4, .output_height = height});
  std::string expected = kSetUp;
  for (int band = 0; band < height / 8; ++band) expected += " 1B 4C 04 00 FF FF FF FF 0D 0A";
  EXPECT_EQ(first_difference(sent, hex(expected + " 0C")), "") << lines << " lines printed " << height << " tall";
}

TEST(DotMatrixAbort, EscWhileWaitingForThePrinterAtBeginJobSendsNothingAndEndJobStillEjects) {
  DotMatrixHost host;
  host.pc.clear();
  host.pc.printer.script(platform::PrinterCondition::off_line(), 0x10000);
  host.pc.machine.keyboard.press(platform::kEsc);
  const Picture p = half_black(10, 1);
  EXPECT_EQ(host.begin(p, {.output_width = 10, .output_height = 1}), 0);
  EXPECT_TRUE(host.pc.sent().empty());
  EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
  EXPECT_EQ(first_difference(host.pc.sent(), hex("0C")), "");
}
