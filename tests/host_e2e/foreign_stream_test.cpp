// The packet printer reads its printer language, not only our module's use of it: a PostScript
// page printed by Ghostscript's own driver for the printer (a shorter print request, square
// pixels left to the printer, the picture fitted to the page) previews as Ghostscript renders the
// same page. The two are compared after a 5 x 5 box blur, which forgives the edges of shapes
// where rasterisers may differ by a pixel, within a stated tolerance.
//
// Ghostscript's driver for this printer moves the page up and to the left by 25 of its pixels
// (its quarter-inch margins at its native 100 dpi), so the reference is rendered with the page
// moved by the same amount.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "e2e_support.h"
#include "host/picture/read_picture.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPage = R"(%!PS
1 0 0 setrgbcolor 50 50 200 150 rectfill
0 0 1 setrgbcolor 300 100 100 300 rectfill
0 0.6 0 setrgbcolor newpath 200 450 80 0 360 arc fill
0.5 setgray 120 300 60 40 rectfill
0 setgray 4 setlinewidth 40 40 moveto 380 580 lineto stroke
/Helvetica findfont 36 scalefont setfont 60 520 moveto (Proof) show
showpage
)";

// Mean of the 5 x 5 box around (x, y) in channel c, clipped at the edges.
double blurred(const host::Picture& p, int x0, int y0, int x, int y, int w, int h, int c) {
  double sum = 0;
  int n = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int xx = x + dx, yy = y + dy;
      if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
      sum += p.sample(x0 + xx, y0 + yy, c);
      ++n;
    }
  return sum / n;
}

struct ForeignCase {
  const char* name;
  int stream_width, stream_height;  // the raster Ghostscript sends
  int stream_dpi;
  // The page on the printer is 1130 x 1154 dots; the picture is fitted into it and centred. The
  // reference is rendered at the printed size.
  int printed_width, printed_height, left, reference_dpi;
  double mean_tolerance;  // of the blurred channels' differences
  double large;           // a blurred difference counted as large
  double large_share;     // share of samples allowed a large difference
};

constexpr int kDriverShiftPixels = 25;

void PrintTo(const ForeignCase& c, std::ostream* out) { *out << c.name; }

class ForeignStream : public testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignStream, PreviewsAsGhostscriptRendersThePage) {
  const ForeignCase& c = GetParam();
  if (!e2e::module_built("drv_tek4693")) GTEST_SKIP() << "drv_tek4693 is not built";
  if (!e2e::have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: make test installs it";
  const test_support::ScratchDir scratch("foreign_" + std::string(c.name));
  const fs::path dir = scratch.path();
  std::ofstream(dir / "page.ps") << kPage;
  const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE ";
  ASSERT_EQ(e2e::run_quietly(gs + "-sDEVICE=t4693d8 -r" + std::to_string(c.stream_dpi) + " -g" + std::to_string(c.stream_width) + "x" +
                std::to_string(c.stream_height) + " -sOutputFile=" + (dir / "page.prn").string() + " " + (dir / "page.ps").string()),
            0);
  // Ghostscript's rendering of the same page at the printer's resolution and the printed size.
  const double shift_points = kDriverShiftPixels * 72.0 / c.stream_dpi;
  ASSERT_EQ(e2e::run_quietly(gs + "-sDEVICE=png16m -r" + std::to_string(c.reference_dpi) + " -g" + std::to_string(c.printed_width) + "x" +
                std::to_string(c.printed_height) + " -sOutputFile=" + (dir / "reference.png").string() + " -c \"" +
                std::to_string(-shift_points) + " " + std::to_string(shift_points) + " translate\" -f " + (dir / "page.ps").string()),
            0);
  ASSERT_EQ(e2e::run_quietly(std::string(PRINTHOST_PROGRAM) + " preview --module drv_tek4693 -o " + (dir / "preview.png").string() + " " +
                (dir / "page.prn").string()),
            0);
  const host::Picture reference = host::read_picture((dir / "reference.png").string());
  const host::Picture preview = host::read_picture((dir / "preview.png").string());
  ASSERT_EQ(preview.width(), 1130);
  ASSERT_EQ(preview.height(), 1154);
  ASSERT_EQ(reference.width(), c.printed_width);

  double total = 0;
  long n = 0, large = 0;
  for (int y = 0; y < c.printed_height; y += 2)
    for (int x = 0; x < c.printed_width; x += 2)
      for (int ch = 0; ch < 3; ++ch) {
        const double d = std::abs(blurred(preview, c.left, 0, x, y, c.printed_width, c.printed_height, ch) -
                                  blurred(reference, 0, 0, x, y, c.printed_width, c.printed_height, ch));
        total += d;
        large += d > c.large;
        ++n;
      }
  EXPECT_LE(total / n, c.mean_tolerance) << dir;
  EXPECT_LE(static_cast<double>(large) / n, c.large_share) << large << " of " << n << " samples differ by more than " << c.large;
  // Beside the picture the paper stays white.
  for (int y = 0; y < 1154; y += 50) {
    EXPECT_EQ(preview.sample(c.left - 3, y, 0) + preview.sample(c.left - 3, y, 2), 510) << "left of the picture, line " << y;
    EXPECT_EQ(preview.sample(c.left + c.printed_width + 2, y, 1), 255) << "right of the picture, line " << y;
  }
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Ghostscript, ForeignStream,
    testing::Values(
        // As many lines as the page has: the printer prints the raster pixel for pixel.
        ForeignCase{"pixel_for_pixel", 800, 1154, 100, 800, 1154, 165, 100, 0.5, 8, 0},
        // Half as many: the printer doubles every pixel each way. Blocky edges and the text, drawn
        // at half the resolution, differ more along the outlines.
        ForeignCase{"printer_doubles", 400, 577, 50, 800, 1154, 165, 100, 2.0, 32, 0.01}),
    [](const testing::TestParamInfo<ForeignCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
