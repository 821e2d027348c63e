// drv_s5232: what it publishes, its conversion through the screen, the counted left-aligned lines,
// the passes closed by ESC 03 and the diffusion rows seeded at every pass switch.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "tests/drivers/separation/separation_rig.h"

namespace separation_test {
namespace {

using driver::DriverFunction;
using test_support::first_difference;

Bytes header(int image_bytes) {
  return {0x1B, 0x34, static_cast<std::uint8_t>(image_bytes >> 8), static_cast<std::uint8_t>(image_bytes), 0x81};
}
const Bytes kPassEnd{0x1B, 0x03};

TEST(S5232, DescribePublishesTwoPapersAndLeavesTheBlackLevelAlone) {
  Rig r{drv_s5232_image()};
  r.block.fill(0xEE);
  ASSERT_EQ(r.call(DriverFunction::Describe), 1);
  const driver::DriverBlock b = r.b();
  EXPECT_EQ(r.pc.console(), "Schlumberger 5232 printer driver installed\n\r");
  EXPECT_EQ(r.pc.console().size(), 44u);
  EXPECT_EQ(b.x_resolution(), 299) << "3000 dots over 2566/256 inch";
  EXPECT_EQ(b.y_resolution(), 300);
  EXPECT_EQ(b.page_width(), 3000);
  EXPECT_EQ(b.page_height(), 4508);
  EXPECT_EQ(b.x_position(), driver::position_default);
  EXPECT_EQ(b.y_position(), driver::position_default);
  EXPECT_EQ(b.pass_count(), static_cast<std::int16_t>(0xEEEE));
  const std::uint8_t* black = b.bytes() + driver::block_offset::black_level;
  EXPECT_EQ(Bytes(black, black + 4), (Bytes{2, 0xEE, 0xEE, 0xEE})) << "kind 2, the rest as the host passed it";
  EXPECT_EQ(b.paper_sizes().kind(), 0x0D);
  EXPECT_EQ(b.paper_sizes().selection(), 1);
  EXPECT_EQ(list_texts(r, b.paper_sizes()), (std::vector<std::string>{"A size  8.5x11 inches.", "B size  11x17 inches."}));
  EXPECT_EQ(b.color_options().kind(), 0x1D);
  EXPECT_EQ(b.color_options().selection(), 1);
  EXPECT_EQ(list_texts(r, b.color_options()), (std::vector<std::string>{"Black output.", "3 color output.", "4 color output."}));
  EXPECT_EQ(list_texts(r, b.dither_options()), (std::vector<std::string>{"Newsprint dither.", "Diffusion dither."}));
  EXPECT_EQ(b.contrast().maximum(), 99);
}

TEST(S5232, SelectPaperPublishesThreeHundredDotsAcrossAndRefusesOtherEntries) {
  struct Case {
    std::int8_t selection;
    std::int16_t result, page_height;
  };
  for (const Case c : {Case{0, 1, 2041}, Case{1, 1, 4508}, Case{2, 0, 0}, Case{-1, 0, 0}}) {
    Rig r{drv_s5232_image()};
    r.call(DriverFunction::Describe);
    r.pc.clear();
    r.b().paper_sizes().set_selection(c.selection);
    const Bytes before(r.block.bytes(), r.block.bytes() + 74);
    EXPECT_EQ(r.call(DriverFunction::SelectPaper), c.result) << int{c.selection};
    if (c.result) {
      EXPECT_EQ(r.b().x_resolution(), 300);
      EXPECT_EQ(r.b().y_resolution(), 300);
      EXPECT_EQ(r.b().page_width(), 3000);
      EXPECT_EQ(r.b().page_height(), c.page_height);
      EXPECT_EQ(r.pc.console(), "");
    } else {
      EXPECT_EQ(Bytes(r.block.bytes() + 2, r.block.bytes() + 74), Bytes(before.begin() + 2, before.end()));
      EXPECT_EQ(r.pc.console(), "\nThat size not available\n");
    }
  }
}

// A three-colour job of `lines` source lines at one dot and one raster line per value.
Bytes three_colour_job(Rig& r, int width, const std::vector<Bytes>& lines, int dither) {
  r.describe_for(width, static_cast<int>(lines.size()), width, static_cast<int>(lines.size()), /*color*/ 1, dither);
  EXPECT_TRUE(r.run_job(lines));
  return r.sent();
}

TEST(S5232, AJobIsLeftAlignedCountedLinesWithEveryPassClosed) {
  Rig r{drv_s5232_image()};
  r.describe_for(1000, 1, 1000, 1, /*color*/ 1, /*dither*/ 0);
  r.pc.machine.io.out(platform::kLpt1Base + 2, 0x00);
  ASSERT_EQ(r.call(DriverFunction::BeginJob), 1);
  ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
  EXPECT_TRUE(r.sent().empty()) << "the page start sends nothing";
  EXPECT_EQ(r.pc.machine.io.in(platform::kLpt1Base + 2) & 0x1F, 0x0C) << "strobe off, printer selected";
  // Full ink in every plane; the line starts at the left edge with no padding or trailer.
  const Bytes line = header(125) + Bytes(125, 0xFF);
  ASSERT_EQ(r.put_line(uniform_line(1000, 0, 0, 0)), 1);
  for (int pass = 1; pass < 3; ++pass) {
    ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
    ASSERT_EQ(r.put_line(uniform_line(1000, 0, 0, 0)), 1);
  }
  ASSERT_EQ(r.call(DriverFunction::EndJob), 1);
  const Bytes sent = r.sent();
  EXPECT_EQ(first_difference(sent, line + kPassEnd + line + kPassEnd + line + kPassEnd), "");
  EXPECT_EQ((Bytes(sent.begin(), sent.begin() + 5)), (Bytes{0x1B, 0x34, 0x00, 0x7D, 0x81}));
}

// The screen rows of one pass: value v prints level v / 4 of the 8 x 8 cell; all passes start on
// row 0. With contrast and brightness 0, ink = 255 - light value.
TEST(S5232, NewsprintPrintsTheClusteredLevelOfEachValue) {
  struct Case {
    const char* what;
    std::uint8_t light;  // in every plane
    std::array<std::uint8_t, 8> rows;  // the byte of raster lines 0-7 of the yellow pass
  };
  const Case cases[] = {
      {"ink 128, level 32", 127, {0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xF0}},
      {"ink 3, level 0", 252, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"ink 252, level 63", 3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"ink 255, level 63", 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    Rig r{drv_s5232_image()};
    const std::vector<Bytes> lines(8, uniform_line(24, c.light, c.light, c.light));
    const Bytes sent = three_colour_job(r, 24, lines, /*dither*/ 0);
    ASSERT_EQ(sent.size(), 3 * (8 * (5 + 3u) + 2));
    for (std::size_t row = 0; row < 8; ++row) {
      const std::size_t at = row * 8 + 5;
      EXPECT_EQ(Bytes(sent.begin() + at, sent.begin() + at + 3), Bytes(3, c.rows[row])) << c.what << ", row " << row;
    }
    // The magenta pass starts on row 0 again.
    EXPECT_EQ(sent[8 * 8 + 2 + 5], c.rows[0]) << c.what;
  }
}

TEST(S5232, GreyAndBlackPassesHaveTheirOwnDerivation) {
  // Black output: white (255, 255, 255) is grey 255 in one truncation, so no ink at all; three
  // truncations would give 254 and ink 1, which the diffusion raises to 4 and prints now and then.
  {
    Rig r{drv_s5232_image()};
    r.describe_for(64, 64, 64, 64, /*color*/ 0, /*dither*/ 1);
    ASSERT_TRUE(r.run_job(std::vector<Bytes>(64, uniform_line(64, 255, 255, 255))));
    EXPECT_EQ(first_difference(r.sent(), repeat(header(8) + zeros(8), 64) + kPassEnd), "");
  }
  // Four colours: the black pass prints half the common ink, whatever the black level: 255 / 2 =
  // 127, level 31, whose row 7 is 0xE0 where level 32 would give 0xF0.
  for (std::int8_t black_level : {0, 100}) {
    Rig r{drv_s5232_image()};
    r.describe_for(8, 8, 8, 8, /*color*/ 2, /*dither*/ 0);
    r.b().black_level().set(1, black_level, 0, 100);
    ASSERT_TRUE(r.run_job(std::vector<Bytes>(8, uniform_line(8, 0, 0, 0))));
    const Bytes sent = r.sent();
    const std::size_t pass_bytes = 8 * 6 + 2;
    ASSERT_EQ(sent.size(), 4 * pass_bytes);
    EXPECT_EQ(sent[3 * pass_bytes + 5], 0x0F) << "black pass, row 0";
    EXPECT_EQ(sent[3 * pass_bytes + 7 * 6 + 5], 0xE0) << "black pass, row 7, black level " << int{black_level};
  }
}

// The diffusion of one ink as the printer's rows hold it: bytes whose additions wrap.
struct ReferenceRows {
  std::vector<std::uint8_t> cur, nxt, spare;
  explicit ReferenceRows(std::size_t n, std::uint8_t even, std::uint8_t odd) : cur(n), nxt(n), spare(n) {
    for (auto* row : {&cur, &nxt, &spare})
      for (std::size_t p = 0; p < n; ++p) (*row)[p] = p % 2 ? odd : even;
  }
  Bytes line(const Bytes& values) {
    const std::size_t dots = values.size();
    for (std::size_t p = 0; p <= dots; ++p) cur[p] = nxt[p], nxt[p] = spare[p];
    Bytes out((dots + 7) / 8, 0);
    for (std::size_t x = 0; x < dots; ++x) {
      const std::size_t p = x + 1;
      int v = values[x];
      if (v >= 1 && v <= 3) v = 4;
      bool dot;
      int e;
      if (v == 255) {
        dot = true, e = 255;
      } else {
        const int s = v + cur[p];
        dot = s > 255;
        e = dot ? s - 256 : s;
      }
      const auto a = static_cast<std::uint8_t>(e / 4), h = static_cast<std::uint8_t>(e / 8);
      nxt[p] += a, cur[p + 1] += a;
      nxt[p - 1] += h, cur[p + 2] += h, nxt[p + 1] += h;
      spare[p] = h;
      if (dot) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return out;
  }
};

TEST(S5232, DiffusionStartsFromZeroRowsOnceAndFromTheSeedAtEveryLaterPass) {
  Rig r{drv_s5232_image()};
  const int width = 16;
  std::vector<Bytes> lines(4);
  std::mt19937 rng(5232);
  Bytes light[4];
  for (int i = 0; i < 4; ++i) {
    light[i] = Bytes(3 * width);
    for (auto& v : light[i]) v = static_cast<std::uint8_t>(rng());
    lines[static_cast<std::size_t>(i)] = light[i];
  }
  // Yellow of the first job: zero rows, the documented start of 128 everywhere would be 00 00.
  const Bytes sent = three_colour_job(r, width, lines, /*dither*/ 1);

  Bytes expected;
  ReferenceRows zero(3072, 0, 0);
  for (int plane : {2, 1, 0}) {
    // Every pass after the first starts from the seed, with the sums wrapping as bytes.
    ReferenceRows seeded(3072, 0x81, 0x80);
    ReferenceRows& rows = plane == 2 ? zero : seeded;
    for (int i = 0; i < 4; ++i) {
      Bytes ink(width);
      for (int x = 0; x < width; ++x) ink[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(255 - light[i][static_cast<std::size_t>(plane * width + x)]);
      expected = expected + header(2) + rows.line(ink);
    }
    expected = expected + kPassEnd;
  }
  EXPECT_EQ(first_difference(sent, expected), "");
}

TEST(S5232, EveryDitherSelectionButZeroIsTheDiffusion) {
  auto job = [](int dither) {
    Rig r{drv_s5232_image()};
    return three_colour_job(r, 16, {uniform_line(16, 127, 127, 127), uniform_line(16, 100, 127, 200)}, dither);
  };
  const Bytes diffusion = job(1);
  EXPECT_NE(job(0), diffusion);
  for (int dither : {2, 7, -1}) EXPECT_EQ(job(dither), diffusion) << "dither " << dither;
}

TEST(S5232, AfterAPassSwitchHalfInkPrintsEveryDot) {
  Rig r{drv_s5232_image()};
  // Light 127: ink 128 in every plane. On the zero rows of the first pass the first line is blank;
  // on the seed of 0x80 and 0x81 every dot carries out.
  const Bytes sent = three_colour_job(r, 16, {uniform_line(16, 127, 127, 127)}, /*dither*/ 1);
  const Bytes blank = header(2) + Bytes{0x00, 0x00}, full = header(2) + Bytes{0xFF, 0xFF};
  EXPECT_EQ(first_difference(sent, blank + kPassEnd + full + kPassEnd + full + kPassEnd), "");
}

TEST(S5232, AnAbandonedPassSwitchLeavesTheRowsAlone) {
  Rig r{drv_s5232_image()};
  r.describe_for(16, 1, 16, 1, /*color*/ 1, /*dither*/ 1);
  ASSERT_EQ(r.call(DriverFunction::BeginJob), 1);
  ASSERT_EQ(r.call(DriverFunction::NextPass), 1);
  ASSERT_EQ(r.put_line(uniform_line(16, 127, 127, 127)), 1);
  r.pc.printer.busy_for(0x10000);
  r.pc.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ(r.call(DriverFunction::NextPass), 0);
  r.pc.clear();
  // Still the zero rows' carries: the second line of 128 on zero rows is 36 DA.
  ASSERT_EQ(r.put_line(uniform_line(16, 127, 127, 127)), 1);
  EXPECT_EQ(first_difference(r.sent(), header(2) + Bytes{0x36, 0xDA}), "");
}

TEST(S5232, RefusesJobsItCannotCarry) {
  struct Case {
    const char* what;
    int source_width, output_width, color, bits;
  };
  const Case cases[] = {{"colour mode 3", 8, 8, 3, 8},   {"depth 9", 8, 8, 1, 9},
                        {"wider than the line buffer", 1366, 1366, 1, 8}, {"a line past the error rows", 1000, 3100, 1, 8},
                        {"reduced beyond half", 100, 40, 1, 8}};
  for (const Case& c : cases) {
    Rig r{drv_s5232_image()};
    r.describe_for(c.source_width, 1, c.output_width, 1, c.color, 1, c.bits);
    expect_job_refused(r, c.what);
  }
}

}  // namespace
}  // namespace separation_test
