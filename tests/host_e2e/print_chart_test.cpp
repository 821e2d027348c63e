// The bundled chart printed through each module and colour mode, checked on the virtual
// printer's page: where the picture lands and how large, the grey ramp in order with the right
// amount of ink, and the primaries and secondaries as the right inks.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support.h"
#include "samples/chart.h"

namespace {

enum class Across { left, centred, anywhere };
enum class Down { top, centred };

struct ChartCase {
  const char* name;
  const char* module;
  const char* color;   // as given to --color; nullptr where the module fixes the colour mode
  const char* dither;  // as given to --dither
  bool in_colour;      // primaries print as colours (else as neutral greys)
  int grey_tolerance;  // largest difference of a grey patch's ink from 255 - its light value
  int grey_tint;       // largest spread of a grey patch's red, green and blue
  Across across;       // where the picture sits across the page
  int ramp_slack = 0;  // how much lighter than the step before a dark step may come out
  Down down = Down::top;  // where the picture sits down the page
  int size_slack = 1;     // dots the printed size may differ from the size asked for (a printer that scales)
};

// Four-colour newsprint puts the black screen on the magenta pass's phase and scales its levels
// by the black level, which need not land on a whole level: black dots fall on the magenta dots,
// dark greys lean towards magenta and the darkest steps saturate together.
constexpr int kFourColourScreenTolerance = 50;
constexpr int kFourColourScreenTint = 50;
constexpr int kFourColourScreenSlack = 4;
// Where the black pass prints half the ink common to the three colours on top of them, the dark
// greys take more ink than the three colours alone would give.
constexpr int kHalfBlackTolerance = 40;

// The banded four-ink screen has 16 levels and a tone keeps only its level: it prints up to one
// level (16) lighter than it is.
constexpr int kSixteenLevelScreenTolerance = 20;

void PrintTo(const ChartCase& c, std::ostream* out) { *out << c.name; }

class PrintChart : public testing::TestWithParam<ChartCase> {
 protected:
  static const host::Picture& chart_picture() {
    static const host::Picture picture = chart::make_chart(chart::bundled_width, chart::bundled_height);
    return picture;
  }
};

TEST_P(PrintChart, LandsWhereItShouldWithItsTonesAndInks) {
  const ChartCase& c = GetParam();
  if (!e2e::module_built(c.module)) GTEST_SKIP() << c.module << " is not built";
  host::JobOptions options;
  if (c.color) options.color = c.color;
  if (c.dither) options.dither = c.dither;
  const e2e::PrintedPage printed = e2e::print_through(c.module, chart_picture(), options);
  ASSERT_FALSE(printed.error) << "protocol error at byte " << printed.error->offset << ": " << printed.error->message;
  const printers::Page& page = printed.page;

  // Placement and size, from the chart's black frame. The vertical scaling may add one line.
  const chart::PixelRect frame = e2e::dark_extent(page);
  EXPECT_NEAR(frame.width(), printed.output.width, c.size_slack);
  EXPECT_GE(frame.height(), printed.output.height - c.size_slack);
  EXPECT_LE(frame.height(), printed.output.height + c.size_slack);
  if (c.down == Down::top)
    EXPECT_EQ(frame.top, 0);
  else
    EXPECT_NEAR(frame.top, (page.height - frame.height()) / 2, c.size_slack);
  if (c.across == Across::left) {
    EXPECT_EQ(frame.left, 0);
  } else if (c.across == Across::centred) {
    EXPECT_NEAR(frame.left, (page.width - printed.output.width) / 2, 1);
  }

  auto measure = [&](const chart::Rect& area) {
    return e2e::mean_over(page, chart::to_pixels(chart::middle(area), printed.output.width, printed.output.height,
                                                 frame.left, frame.top));
  };

  double previous_ink = -1;
  for (int step = 0; step < chart::grey_steps; ++step) {
    const e2e::Mean m = measure(chart::grey_patch(step));
    const double expected = 255 - chart::grey_value(step);
    EXPECT_NEAR(m.ink(), expected, c.grey_tolerance) << "grey step " << step;
    EXPECT_GT(m.ink(), previous_ink - c.ramp_slack) << "grey step " << step << " is not darker than the one before";
    // Inks that mix to grey stay near neutral: no channel far from the others.
    const double spread = std::max({m.red, m.green, m.blue}) - std::min({m.red, m.green, m.blue});
    EXPECT_LE(spread, c.grey_tint) << "grey step " << step << " prints tinted (" << m.red << ", " << m.green << ", " << m.blue << ")";
    previous_ink = m.ink();
  }

  for (std::size_t i = 0; i < chart::colour_patches.size(); ++i) {
    const chart::ColourPatch& patch = chart::colour_patches[i];
    const e2e::Mean m = measure(chart::colour_patch(static_cast<int>(i)));
    if (c.in_colour) {
      const double got[3] = {m.red, m.green, m.blue};
      const int want[3] = {patch.colour.red, patch.colour.green, patch.colour.blue};
      for (int ch = 0; ch < 3; ++ch) {
        if (want[ch] == 255)
          EXPECT_GT(got[ch], 200) << patch.name << " channel " << ch;
        else
          EXPECT_LT(got[ch], 55) << patch.name << " channel " << ch;
      }
    } else {
      EXPECT_NEAR(m.red, m.green, 8) << patch.name << " is not neutral";
      EXPECT_NEAR(m.green, m.blue, 8) << patch.name << " is not neutral";
    }
  }
}

// One line per module and colour mode.
INSTANTIATE_TEST_SUITE_P(
    Modules, PrintChart,
    testing::Values(
        ChartCase{"jx730_colour_diffusion", "drv_jx730", "full", "diffusion", true, 24, 30, Across::left},
        ChartCase{"jx730_colour_newsprint", "drv_jx730", "full", "newsprint", true, 24, 30, Across::left},
        ChartCase{"jx730_black_and_white", "drv_jx730", "black and", "diffusion", false, 10, 0, Across::left},
        ChartCase{"jx730_undercolour", "drv_jx730", "black with", "newsprint", false, 12, 0, Across::left},
        ChartCase{"paintjet_colour", "drv_paintjet", "full", "diffusion", true, 70, 30, Across::centred},
        ChartCase{"paintjet_black_and_white", "drv_paintjet", "black", "newsprint", false, 70, 0, Across::centred},
        ChartCase{"sep300_4paper_black", "drv_sep300_4paper", "black", "newsprint", false, 30, 0, Across::anywhere},
        ChartCase{"sep300_4paper_3_colour", "drv_sep300_4paper", "3 color", "diffusion", true, 30, 30, Across::anywhere},
        ChartCase{"sep300_4paper_4_colour", "drv_sep300_4paper", "4 color", "newsprint", true, kFourColourScreenTolerance,
                  kFourColourScreenTint, Across::anywhere, kFourColourScreenSlack},
        ChartCase{"sep300_3320_4_colour", "drv_sep300_3320", "4 color", "diffusion", true, 30, 30, Across::anywhere},
        ChartCase{"sep300_2592_3_colour", "drv_sep300_2592", "3 color", "newsprint", true, 30, 30, Across::anywhere},
        ChartCase{"sep200_2048_4_colour", "drv_sep200_2048", "4 color", "newsprint", true, kFourColourScreenTolerance,
                  kFourColourScreenTint, Across::anywhere, kFourColourScreenSlack},
        ChartCase{"sep203_1728_4_colour", "drv_sep203_1728", "4 color", "diffusion", true, 30, 30, Across::anywhere},
        ChartCase{"sep200_1600_3_colour", "drv_sep200_1600", "3 color", "newsprint", true, 30, 30, Across::anywhere},
        ChartCase{"band4g_newsprint", "drv_band4g", "color", "newsprint", true, kSixteenLevelScreenTolerance, 20,
                  Across::left},
        ChartCase{"band4g_random", "drv_band4g", "color", "random", true, 12, 12, Across::left},
        ChartCase{"band4i_newsprint", "drv_band4i", "color", "newsprint", true, kSixteenLevelScreenTolerance, 20,
                  Across::left},
        ChartCase{"band4i_random", "drv_band4i", "color", "random", true, 12, 12, Across::left},
        ChartCase{"s5232_black", "drv_s5232", "black", "newsprint", false, 30, 0, Across::left},
        ChartCase{"s5232_3_colour", "drv_s5232", "3 color", "diffusion", true, 30, 30, Across::left},
        ChartCase{"s5232_4_colour", "drv_s5232", "4 color", "newsprint", true, 30, 30, Across::left},
        ChartCase{"sep300_ascii_black", "drv_sep300_ascii", "black", "random", false, 30, 0, Across::left},
        ChartCase{"sep300_ascii_3_colour", "drv_sep300_ascii", "3 color", "newsprint", true, 30, 30, Across::left},
        ChartCase{"sep300_ascii_4_colour", "drv_sep300_ascii", "4 color", "random", true, kHalfBlackTolerance, 30,
                  Across::left},
        ChartCase{"sep203_word_3_colour_newsprint", "drv_sep203_word", nullptr, "newsprint", true, 30, 30, Across::left},
        ChartCase{"sep203_word_3_colour_random", "drv_sep203_word", nullptr, "random", true, 30, 30, Across::left},
        // The continuous-tone printers take light values as they are: the ramp comes back exact.
        ChartCase{"contone_fs_colour", "drv_contone_fs", nullptr, nullptr, true, 2, 2, Across::centred},
        ChartCase{"contone_pcl_colour", "drv_contone_pcl", "full", nullptr, true, 2, 2, Across::centred, 0, Down::centred, 2},
        ChartCase{"contone_pcl_black", "drv_contone_pcl", "black", nullptr, false, 2, 0, Across::centred, 0, Down::centred, 2},
        // The packet printer scales the source to the page itself: the printed size is its own.
        ChartCase{"tek4693_greyscale", "drv_tek4693", "grey", nullptr, false, 2, 0, Across::centred, 0, Down::centred, 3},
        ChartCase{"tek4693_3_colour", "drv_tek4693", "3-color", nullptr, true, 2, 2, Across::centred, 0, Down::centred, 3},
        ChartCase{"tek4693_4_colour", "drv_tek4693", "4-color", nullptr, true, 2, 2, Across::centred, 0, Down::centred, 3},
        // The dot-matrix printer diffuses black over every column of its paper.
        ChartCase{"dotmatrix_black", "drv_dotmatrix", nullptr, nullptr, false, 6, 0, Across::left},
        ChartCase{"orvane_black", "drv_orvane", "black", "diffusion", false, 30, 0, Across::centred},
        ChartCase{"orvane_3_colour", "drv_orvane", "3 color", "newsprint", true, 30, 30, Across::centred},
        ChartCase{"orvane_4_colour", "drv_orvane", "4 color", "diffusion", true, 30, 30, Across::centred}),
    [](const testing::TestParamInfo<ChartCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
