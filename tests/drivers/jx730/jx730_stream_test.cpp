/*
 * Runs print jobs through Jx730Host and checks the bytes they send. Some tests compare the stream
 * with expected bytes written as text for hex(); others cut it into commands with commands_of and
 * look at the codes and their order. An ink block is 1B 49, a code, three ASCII digits and that
 * many data bytes. The code is 0x30 + 4 * ink + the line's position in its group of four, and 1B
 * 41 closes a group. Every job runs on a host of its own, so no line position carries over between
 * cases.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "printers/banded/jx730_printer.h"
#include "tests/drivers/jx730/jx730_host.h"

using namespace driver;
using namespace jx730_test;
using test_support::first_difference;

namespace {

// The stream cut into its commands: ink blocks (code and data) and group advances.
struct Command {
  bool advance = false;
  // Stays 0 for an advance, which has neither code nor data; test `advance` before reading it.
  std::uint8_t code = 0;
  Bytes data;
};

// Needs a stream that starts on a command boundary. A failed EXPECT is recorded but does not stop
// the cut, so the first reported offset is the one to look at.
std::vector<Command> commands_of(const Bytes& s) {
  std::vector<Command> out;
  for (std::size_t i = 0; i < s.size();) {
    EXPECT_EQ(s[i], 0x1B) << "offset " << i;
    if (s[i + 1] == 'A') {
      out.push_back({true, 0, {}});
      i += 2;
      continue;
    }
    EXPECT_EQ(s[i + 1], 'I') << "offset " << i;
    // The count is decimal text: '1' '6' '9' gives 169, so this block takes 6 + 169 = 175 bytes
    // and the next command starts there.
    const std::size_t n = static_cast<std::size_t>((s[i + 3] - '0') * 100 + (s[i + 4] - '0') * 10 + (s[i + 5] - '0'));
    out.push_back({false, s[i + 2], Bytes(s.begin() + static_cast<long>(i) + 6, s.begin() + static_cast<long>(i + 6 + n))});
    i += 6 + n;
  }
  return out;
}

}  // namespace

// The parameter is the job's dither value; both values must give the same bytes.
class Jx730PureBlack : public ::testing::TestWithParam<int> {};

TEST_P(Jx730PureBlack, PrintsBlackWithTheUndercolourOfPlanes1And0) {
  // Full ink in every plane: every dot black, ink 1 keeps the even pixels, ink 3 the odd ones,
  // ink 2 nothing; the fifth line is completed by EndJob.
  Jx730Host host;
  const Bytes sent = host.print(Picture::uniform(8, 5, 0, 0, 0), {.output_width = 16, .output_height = 5,
                                                                   .color = 0, .dither = static_cast<std::int8_t>(GetParam())});
  // `g` is the line's position in its group, 0 to 3. For g = 1 the four codes are 31, 35, 39 and
  // 3D, one block for each ink.
  auto line = [](int g) {
    char text[128];
    std::snprintf(text, sizeof text, "1B 49 %02X '002' FF FF  1B 49 %02X '002' AA AA  1B 49 %02X '002' 00 00  1B 49 %02X '002' 55 55 ",
                  0x30 + g, 0x34 + g, 0x38 + g, 0x3C + g);
    return std::string(text);
  };
  // Four lines fill the first group, so its advance comes before the fifth line, which starts
  // again at position 0.
  const Bytes expected = hex(line(0) + line(1) + line(2) + line(3) + "1B 41 " + line(0) + "1B 41");
  EXPECT_EQ(first_difference(sent, expected), "");
}

INSTANTIATE_TEST_SUITE_P(BothHalftones, Jx730PureBlack, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) { return "dither_" + std::to_string(p.param); });

TEST(Jx730Stream, HalftonedLinesOfEachMode) {
  struct Case {
    const char* what;
    Picture picture;
    Job job;
    std::string expected;
  };
  // Counts are in bytes: 16 dots give '002', and 8 dots or a single one give '001'. In the
  // undercolour cases inks 1 and 3 share out the dots of ink 0 without overlap: 45 | 82 = C7 and
  // 14 | 08 = 1C.
  const Case cases[] = {
      {"newsprint, black and white: level 18 from row 2, byte position 2",
       Picture::uniform(16, 3, 128, 128, 128),
       {.output_width = 16, .output_height = 3, .color = 1, .dither = 0},
       "1B 49 30 '002' C7 1C  1B 49 31 '002' 38 E3  1B 49 32 '002' 38 E3  1B 41"},
      {"newsprint, undercolour: ink 1 the odd pixels, ink 3 the even ones",
       Picture::uniform(16, 3, 128, 128, 128),
       {.output_width = 16, .output_height = 3, .color = 2, .dither = 0},
       "1B 49 30 '002' C7 1C  1B 49 34 '002' 45 14  1B 49 3C '002' 82 08 "
       "1B 49 31 '002' 38 E3  1B 49 35 '002' 10 41  1B 49 3D '002' 28 A2 "
       "1B 49 32 '002' 38 E3  1B 49 36 '002' 10 41  1B 49 3E '002' 28 A2  1B 41"},
      {"newsprint, black and white, a fourth line: row 5 at level 18",
       Picture::uniform(16, 4, 128, 128, 128),
       {.output_width = 16, .output_height = 4, .color = 1, .dither = 0},
       "1B 49 30 '002' C7 1C  1B 49 31 '002' 38 E3  1B 49 32 '002' 38 E3  1B 49 33 '002' 38 E3  1B 41"},
      {"newsprint, undercolour lifts grey 128 by a sixteenth of the curve: level 17, row 5 differs",
       Picture::uniform(16, 4, 128, 128, 128),
       {.output_width = 16, .output_height = 4, .color = 2, .dither = 0},
       "1B 49 30 '002' C7 1C  1B 49 34 '002' 45 14  1B 49 3C '002' 82 08 "
       "1B 49 31 '002' 38 E3  1B 49 35 '002' 10 41  1B 49 3D '002' 28 A2 "
       "1B 49 32 '002' 38 E3  1B 49 36 '002' 10 41  1B 49 3E '002' 28 A2 "
       "1B 49 33 '002' 30 C3  1B 49 37 '002' 10 41  1B 49 3F '002' 20 82  1B 41"},
      {"newsprint, full colour lifts grey 128 by an eighth of the curve: level 16 in each plane's phase",
       Picture::uniform(8, 1, 128, 128, 128),
       {.output_width = 8, .output_height = 1, .color = 0, .dither = 0},
       "1B 49 30 '001' 00  1B 49 34 '001' C7  1B 49 38 '001' 61  1B 49 3C '001' 86  1B 41"},
      {"diffusion, black and white: density 128, the group advance from PutLine",
       Picture::uniform(16, 4, 127, 127, 127),
       {.output_width = 16, .output_height = 4, .color = 1, .dither = 1},
       "1B 49 30 '002' 00 00  1B 49 31 '002' 36 DA  1B 49 32 '002' 49 26  1B 49 33 '002' 5B 69  1B 41"},
      {"one dot across: count 001, only bit 7",
       Picture::uniform(1, 1, 0, 0, 0),
       {.output_width = 1, .output_height = 1, .color = 1, .dither = 1},
       "1B 49 30 '001' 80  1B 41"},
  };
  for (const auto& k : cases) {
    Jx730Host host;
    EXPECT_EQ(first_difference(host.print(k.picture, k.job), hex(k.expected)), "") << k.what;
  }
}

TEST(Jx730Stream, EachColourModeSendsItsInks) {
  struct Case {
    std::int8_t color;
    std::set<std::uint8_t> codes;
  };
  // Black uses ink 0 alone, codes 30 to 33. Undercolour leaves out ink 2, codes 38 to 3B.
  std::set<std::uint8_t> all, black, undercolour;
  for (std::uint8_t c = 0x30; c <= 0x3F; ++c) {
    all.insert(c);
    if (c <= 0x33) black.insert(c);
    if (c <= 0x37 || c >= 0x3C) undercolour.insert(c);
  }
  const Case cases[] = {{0, all}, {1, black}, {2, undercolour}};
  for (const auto& k : cases)
    for (std::int8_t dither : {0, 1}) {
      Jx730Host host;
      std::set<std::uint8_t> codes;
      // The job must reach at least four output lines, or some positions in the group, and so
      // their codes, would never appear. Nine lines fill two groups and start a third.
      for (const Command& c : commands_of(host.print(Picture::mixed(20, 6), {.output_width = 30, .output_height = 9,
                                                                              .color = k.color, .dither = dither})))
        if (!c.advance) codes.insert(c.code);
      EXPECT_EQ(codes, k.codes) << "colour mode " << int(k.color) << ", dither " << int(dither);
    }
}

TEST(Jx730Stream, GroupAdvanceAfterEveryFourthLineAndAtEndJobOnlyForAPartialGroup) {
  struct Case {
    int source_height, output_height;
    std::string codes_before_end;  // ink 0 codes and advances sent by PutLine
    std::string end_job;
  };
  const Case cases[] = {
      {5, 5, "0123A0", "A"},
      {8, 8, "0123A0123A", ""},
      {1, 3, "012", "A"},  // one source line printed three times: three positions
      {4, 4, "0123A", ""},
  };
  for (const auto& k : cases) {
    Jx730Host host;
    const Picture p = Picture::uniform(4, k.source_height, 0, 0, 0);
    // Black only, so each line sends a single block and its codes 30 to 33 read directly as the
    // characters '0' to '3' in `seen`.
    ASSERT_EQ(host.begin(p, {.output_width = 4, .output_height = k.output_height, .color = 1}), 1);
    for (const Bytes& line : p.lines) ASSERT_EQ(host.put_line(line), 1);
    std::string seen;
    for (const Command& c : commands_of(host.pc.sent())) seen += c.advance ? 'A' : char(c.code);
    // Emptying the capture here separates what EndJob sends from what PutLine sent.
    host.pc.clear();
    ASSERT_EQ(host.call(DriverFunction::EndJob), 1);
    EXPECT_EQ(seen, k.codes_before_end) << k.source_height;
    EXPECT_EQ(host.pc.sent(), hex(k.end_job == "A" ? "1B 41" : "")) << k.source_height << " -> " << k.output_height;
    host.pc.clear();
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
    EXPECT_TRUE(host.pc.sent().empty()) << "a second EndJob sends nothing";
  }
}

TEST(Jx730Stream, FullPageInFullColour) {
  Jx730Host host;
  const Picture p = Picture::mixed(1024, 1365);
  const Bytes sent = host.print(p, {.output_width = 1350, .output_height = 1800, .color = 0, .dither = 1});
  ASSERT_GT(sent.size(), 2802u);
  const std::pair<std::size_t, std::string> marks[] = {
      {0, "1B 49 30 '169'"}, {175, "1B 49 34 '169'"}, {350, "1B 49 38 '169'"}, {525, "1B 49 3C '169'"},
      {700, "1B 49 31 '169'"}, {2800, "1B 41 1B 49 30"}};
  for (const auto& [at, text] : marks) {
    const Bytes want = hex(text);
    EXPECT_EQ(Bytes(sent.begin() + static_cast<long>(at), sent.begin() + static_cast<long>(at + want.size())), want)
        << "at offset " << at;
  }
  int lines = 0, advances = 0;
  for (const Command& c : commands_of(sent)) {
    // Ink 0 is sent once for every raster line, so counting codes below 34 counts lines.
    lines += !c.advance && c.code < 0x34;
    advances += c.advance;
  }
  // Enlarging 1365 source lines to 1800 may yield one line more; either count is accepted.
  EXPECT_TRUE(lines == 1800 || lines == 1801) << lines;
  // Rounds up, because a partial last group gets its advance from EndJob: 1800 lines give 450,
  // 1801 give 451.
  EXPECT_EQ(advances, (lines + 3) / 4);

  auto printer = printers::make_jx730_printer({.page_width = 1350, .page_height = 1800, .x_resolution = 180,
                                               .y_resolution = 180});
  // The printer model reads the same stream on its own, so a command it cannot follow shows up as
  // an error even where the counts above agree.
  printer->write(sent.data(), sent.size());
  const printers::Page page = printer->finish();
  // The message is evaluated only when the check fails, that is, when there is an error to
  // dereference.
  EXPECT_FALSE(printer->error().has_value()) << printer->error()->message;
  EXPECT_EQ(page.width, 1350);
}

// 2448 / 8 = 306 bytes, which uses all three digits of the count. The total is one header, the
// data and EndJob's two-byte advance.
TEST(Jx730Stream, WidestPaperCountsThreeHundredAndSixBytes) {
  Jx730Host host;
  const Bytes sent = host.print(Picture::uniform(1024, 1, 0, 0, 0), {.output_width = 2448, .output_height = 1, .color = 1});
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 6), hex("1B 49 30 '306'"));
  EXPECT_EQ(sent.size(), 6u + 306u + 2u);
}

TEST(Jx730Stream, ShallowSamplesPrintAsTheirFullScaleValues) {
  struct Case {
    std::int16_t bits;
    std::uint8_t raw[3], full[3];
  };
  // Full scale is raw * 255 / (2^bits - 1): a factor of 255, 85 or 17, so 4-bit 9 becomes 153.
  const Case cases[] = {{1, {0, 1, 1}, {0, 255, 255}}, {2, {1, 2, 3}, {85, 170, 255}}, {4, {3, 9, 15}, {51, 153, 255}}};
  for (const auto& k : cases) {
    // Only the size of the mixed picture matters; every sample is overwritten below.
    Picture raw = Picture::mixed(9, 7), full = raw;
    for (std::size_t y = 0; y < raw.lines.size(); ++y)
      for (std::size_t i = 0; i < raw.lines[y].size(); ++i) {
        // 7 leaves remainder 1 on division by 3, so the picks run 0, 1, 2 along a line and start
        // one further on each line. Both pictures use the same pick, so they differ only in sample
        // depth.
        const std::size_t pick = (i * 7 + y) % 3;
        raw.lines[y][i] = k.raw[pick];
        full.lines[y][i] = k.full[pick];
      }
    Jx730Host a, b;
    const Bytes shallow = a.print(raw, {.output_width = 20, .output_height = 9, .color = 0, .bits = k.bits});
    const Bytes deep = b.print(full, {.output_width = 20, .output_height = 9, .color = 0, .bits = 8});
    EXPECT_EQ(first_difference(shallow, deep), "") << k.bits << " bits";
  }
}
