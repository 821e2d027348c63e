// The ink-jet printer reads its printer language, not only our module's use of it: a colour page
// printed by Ghostscript's three drivers for the printer and its successor (paintjet: run-length
// rows and moves in decipoints; pj: run-length rows, raster-line skips; pjxl: packed-bits and
// delta rows, page size, quality and paper eject commands) previews as Ghostscript renders the same
// page at the same resolution, and a picture sent by netpbm's ppmtopj previews as the picture
// itself. Compared after a 7 x 7 box blur within the tolerance of the other Ghostscript
// comparison.
//
// The page holds only full colours (the corners of the colour cube), which every driver prints
// as they are, without a halftone: bars, a black band, text and a stroke. Ghostscript's drivers
// send the page moved left by their margins, so the reference is rendered moved by the same
// amount. Ghostscript's pj and pjxl drivers send one raster row more above every block they skip
// white lines to (the bars start a row higher, their bottoms where the reference has them): a
// share of large differences along those edges is allowed them.
#include <gtest/gtest.h>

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

// The module's page: 8 x 9.5 inches at 180 dpi.
constexpr int kWidth = 1440, kHeight = 1710;

constexpr const char* kPage = R"(%!PS
/bar { setrgbcolor 80 mul 48 add 520 80 110 rectfill } def
0 1 0 0 bar 1 0 1 0 bar 2 0 0 1 bar 3 0 1 1 bar 4 1 0 1 bar 5 1 1 0 bar
0 0 0 setrgbcolor 48 470 480 30 rectfill
/Helvetica-Bold findfont 64 scalefont setfont
48 360 moveto (Colour) show
1 0 0 setrgbcolor 48 270 moveto (Bars) show
0 0 1 setrgbcolor 300 270 moveto (Text) show
1 0 1 setrgbcolor 8 setlinewidth 60 80 moveto 520 220 lineto stroke
showpage
)";

struct GhostscriptCase {
  const char* device;
  const char* shift;  // the driver's margins, in points, as PostScript moves the reference
  double large_share;  // share of blurred samples allowed a large difference
};

void PrintTo(const GhostscriptCase& c, std::ostream* out) { *out << c.device; }

constexpr double kMeanTolerance = 1.5;
constexpr double kLarge = 40;

void expect_alike(const host::Picture& preview, const host::Picture& reference, const fs::path& dir,
                  double large_share = 0) {
  ASSERT_EQ(preview.width(), kWidth);
  ASSERT_EQ(preview.height(), kHeight);
  ASSERT_EQ(reference.width(), kWidth);
  ASSERT_EQ(reference.height(), kHeight);
  const test_support::BlurredDifference d = test_support::blurred_difference(preview, reference, 3, kLarge);
  EXPECT_LE(d.mean, kMeanTolerance) << dir;
  EXPECT_LE(d.share_large, large_share) << "largest blurred difference " << d.largest << " in " << dir;
}

std::string preview_command(const fs::path& stream, const fs::path& png) {
  return std::string(PRINTHOST_PROGRAM) + " preview --quiet --module drv_paintjet -o " + png.string() + " " +
         stream.string();
}

class PaintjetGhostscriptStream : public testing::TestWithParam<GhostscriptCase> {};

TEST_P(PaintjetGhostscriptStream, PreviewsAsGhostscriptRendersThePage) {
  const GhostscriptCase& c = GetParam();
  if (!e2e::module_built("drv_paintjet")) GTEST_SKIP() << "drv_paintjet is not built";
  if (!e2e::have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: make test installs it";
  const test_support::ScratchDir scratch("paintjet_gs_" + std::string(c.device));
  const fs::path dir = scratch.path();
  std::ofstream(dir / "page.ps") << kPage;
  const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -r180 -g" + std::to_string(kWidth) + "x" +
                         std::to_string(kHeight) + " ";
  ASSERT_EQ(e2e::run_quietly(gs + "-sDEVICE=" + c.device + " -sOutputFile=" + (dir / "page.prn").string() + " " +
                             (dir / "page.ps").string()),
            0);
  ASSERT_EQ(e2e::run_quietly(gs + "-sDEVICE=png16m -sOutputFile=" + (dir / "reference.png").string() + " -c \"" +
                             c.shift + " translate\" -f " + (dir / "page.ps").string()),
            0);
  ASSERT_EQ(e2e::run_quietly(preview_command(dir / "page.prn", dir / "preview.png")), 0);
  expect_alike(host::read_picture((dir / "preview.png").string()), host::read_picture((dir / "reference.png").string()),
               dir, c.large_share);
  if (!HasFailure()) fs::remove_all(dir);
}

// Every page ends in the driver's page eject (a form feed, ESC E, ESC & l 0 H): a page a preview.
TEST_P(PaintjetGhostscriptStream, EveryPageEjectedIsAPreviewOfItsOwn) {
  const GhostscriptCase& c = GetParam();
  if (!e2e::module_built("drv_paintjet")) GTEST_SKIP() << "drv_paintjet is not built";
  if (!e2e::have_ghostscript()) GTEST_SKIP() << "Ghostscript (gs) is not installed: make test installs it";
  const test_support::ScratchDir scratch("paintjet_gs_pages_" + std::string(c.device));
  const fs::path dir = scratch.path();
  std::ofstream(dir / "pages.ps") << "%!PS\n0 0 1 setrgbcolor 72 500 100 100 rectfill showpage\n"
                                     "1 0 0 setrgbcolor 300 200 100 100 rectfill showpage\n";
  const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -r180 -g" + std::to_string(kWidth) + "x" +
                         std::to_string(kHeight) + " ";
  ASSERT_EQ(e2e::run_quietly(gs + "-sDEVICE=" + c.device + " -sOutputFile=" + (dir / "pages.prn").string() + " " +
                             (dir / "pages.ps").string()),
            0);
  ASSERT_EQ(e2e::run_quietly(gs + "-sDEVICE=png16m -sOutputFile=" + (dir / "reference-%d.png").string() + " -c \"" +
                             c.shift + " translate\" -f " + (dir / "pages.ps").string()),
            0);
  ASSERT_EQ(e2e::run_quietly(preview_command(dir / "pages.prn", dir / "preview.png")), 0);
  EXPECT_FALSE(fs::exists(dir / "preview-3.png"));
  for (const char* page : {"1", "2"})
    expect_alike(host::read_picture((dir / ("preview-" + std::string(page) + ".png")).string()),
                 host::read_picture((dir / ("reference-" + std::string(page) + ".png")).string()), dir, c.large_share);
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Ghostscript, PaintjetGhostscriptStream,
                         testing::Values(GhostscriptCase{"paintjet", "-18 0", 0}, GhostscriptCase{"pj", "-12.4 0", 0.005},
                                         GhostscriptCase{"pjxl", "-12.4 0", 0.005}),
                         [](const testing::TestParamInfo<GhostscriptCase>& param_info) {
                           return std::string(param_info.param.device);
                         });

bool have_ppmtopj() { return e2e::run_quietly("command -v ppmtopj") == 0; }

// The eight full colours in bands, with a checkerboard of black and white squares below.
std::uint8_t picture_sample(int x, int y, int channel) {
  if (y < 120) {
    const int colour = x * 8 / 400;
    return (colour >> (2 - channel)) & 1 ? 255 : 0;
  }
  return ((x / 20) + (y / 20)) % 2 ? 255 : 0;
}

struct PictureCase {
  const char* name;
  const char* options;  // for ppmtopj
  int x, y;             // where the picture lands on the page
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class PpmtopjStream : public testing::TestWithParam<PictureCase> {};

TEST_P(PpmtopjStream, PreviewsAsThePicture) {
  const PictureCase& c = GetParam();
  if (!e2e::module_built("drv_paintjet")) GTEST_SKIP() << "drv_paintjet is not built";
  if (!have_ppmtopj()) GTEST_SKIP() << "netpbm's ppmtopj is not installed: make test installs it";
  const test_support::ScratchDir scratch("paintjet_ppmtopj_" + std::string(c.name));
  const fs::path dir = scratch.path();
  constexpr int w = 400, h = 240;
  host::Picture reference(kWidth, kHeight);
  reference.fill(255, 255, 255);
  {
    std::ofstream ppm(dir / "picture.ppm", std::ios::binary);
    ppm << "P6\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t rgb[3] = {picture_sample(x, y, 0), picture_sample(x, y, 1), picture_sample(x, y, 2)};
        ppm.write(reinterpret_cast<const char*>(rgb), 3);
        reference.set_pixel(c.x + x, c.y + y, rgb[0], rgb[1], rgb[2]);
      }
  }
  ASSERT_EQ(e2e::run_quietly("(ppmtopj " + std::string(c.options) + " " + (dir / "picture.ppm").string() + " > " +
                             (dir / "picture.prn").string() + ")"),
            0);
  ASSERT_EQ(e2e::run_quietly(preview_command(dir / "picture.prn", dir / "preview.png")), 0);
  expect_alike(host::read_picture((dir / "preview.png").string()), reference, dir);
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Netpbm, PpmtopjStream,
                         testing::Values(PictureCase{"unencoded", "", 0, 0},
                                         PictureCase{"run_length_moved", "-rle -xpos 90 -ypos 60", 90, 60}),
                         [](const testing::TestParamInfo<PictureCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
