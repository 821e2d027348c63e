// The dot-matrix printer reads its printer language, not only our module's use of it: a PostScript
// page printed by Ghostscript's own driver for the printer (reset, pitch and margins, tabs to skip
// white space, 120-dpi graphics bands and paper feeds in 1/216 inch) previews as Ghostscript
// renders the same page at the same resolution, compared after a 7 x 7 box blur (which averages
// Ghostscript's halftone screen against its own grey) within the tolerance of each case.
//
// Ghostscript's driver for this printer sends its page moved half an inch to the left and 0.4 inch
// up (its margins), so the reference is rendered with the page moved by the same amount.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/blurred_difference.h"
#include "e2e_support.h"
#include "host/picture/read_picture.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Solid black, two greys, a stroke across everything and bold text.
constexpr const char* kPage = R"(%!PS
0.5 setgray 72 560 200 100 rectfill
0 setgray 300 400 moveto 400 500 lineto 500 400 lineto closepath fill
/Helvetica-Bold findfont 60 scalefont setfont 72 300 moveto (Dots) show
newpath 200 150 80 0 360 arc 0.8 setgray fill
0 setgray 6 setlinewidth 40 40 moveto 540 680 lineto stroke
0.3 setgray 420 60 moveto 520 60 lineto 520 250 lineto fill
showpage
)";

struct GhostscriptCase {
  const char* name;
  const char* paper;  // as given to printhost --paper
  int width, height;  // the page in printer dots at 120 x 72 dpi
  double mean_tolerance;
  double large;        // a blurred difference counted as large
  double large_share;  // share of samples allowed a large difference
};

void PrintTo(const GhostscriptCase& c, std::ostream* out) { *out << c.name; }

class GhostscriptStream : public testing::TestWithParam<GhostscriptCase> {};

TEST_P(GhostscriptStream, PreviewsAsGhostscriptRendersThePage) {
  const GhostscriptCase& c = GetParam();
  if (!e2e::module_built("drv_dotmatrix")) GTEST_SKIP() << "drv_dotmatrix is not built";
  if (!e2e::have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: make test installs it";
  const test_support::ScratchDir scratch("dotmatrix_gs_" + std::string(c.name));
  const fs::path dir = scratch.path();
  std::ofstream(dir / "page.ps") << kPage;
  const std::string gs =
      "gs -q -dSAFER -dBATCH -dNOPAUSE -r120x72 -g" + std::to_string(c.width) + "x" + std::to_string(c.height) + " ";
  ASSERT_EQ(e2e::run_quietly(gs + "-sDEVICE=epson -sOutputFile=" + (dir / "page.prn").string() + " " +
                             (dir / "page.ps").string()),
            0);
  ASSERT_EQ(e2e::run_quietly(gs + "-sDEVICE=png16m -sOutputFile=" + (dir / "reference.png").string() +
                             " -c \"-36 28.8 translate\" -f " + (dir / "page.ps").string()),
            0);
  ASSERT_EQ(e2e::run_quietly(std::string(PRINTHOST_PROGRAM) + " preview --module drv_dotmatrix --paper \"" + c.paper +
                             "\" -o " + (dir / "preview.png").string() + " " + (dir / "page.prn").string()),
            0);
  const host::Picture reference = host::read_picture((dir / "reference.png").string());
  const host::Picture preview = host::read_picture((dir / "preview.png").string());
  ASSERT_EQ(preview.width(), c.width);
  ASSERT_EQ(preview.height(), c.height);
  ASSERT_EQ(reference.width(), c.width);
  ASSERT_EQ(reference.height(), c.height);

  const test_support::BlurredDifference d = test_support::blurred_difference(preview, reference, 3, c.large);
  EXPECT_LE(d.mean, c.mean_tolerance) << dir;
  EXPECT_LE(d.share_large, c.large_share) << "largest blurred difference " << d.largest;
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Ghostscript, GhostscriptStream,
    testing::Values(GhostscriptCase{"narrow_carriage", "a size", 960, 720, 1.5, 40, 0},
                    // Ghostscript sets the right margin past this carriage; the printer stops at its edge.
                    GhostscriptCase{"wide_carriage", "b size", 1632, 720, 1.5, 40, 0}),
    [](const testing::TestParamInfo<GhostscriptCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
