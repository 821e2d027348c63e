// Pages as PDF: each PDF page has the paper's size in points, and rendered back at the printer's
// resolution it gives the very dots the PNG preview shows, for square and non-square printers;
// the dots go in as a Flate image drawn without interpolation.
#include "host/output/pdf_pages.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/picture/read_picture.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome run(const std::string& command) {
  Outcome outcome;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return outcome;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) outcome.out.append(block, n);
  const int raw = ::pclose(pipe);
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return outcome;
}

Outcome printhost(const std::string& arguments) {
  return run("PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM " " + arguments);
}

bool have_poppler() { return run("command -v pdfinfo && command -v pdftoppm && command -v pdftocairo").status == 0; }

// The size pdfinfo gives each page, in points.
std::vector<std::pair<double, double>> page_sizes(const fs::path& pdf) {
  const Outcome info = run("pdfinfo -f 1 -l 1000 '" + pdf.string() + "'");
  EXPECT_EQ(info.status, 0) << info.out;
  std::vector<std::pair<double, double>> sizes;
  const std::regex line(R"(Page +\d+ size: +([0-9.]+) x ([0-9.]+) pts)");
  for (std::sregex_iterator it(info.out.begin(), info.out.end(), line), end; it != end; ++it)
    sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return sizes;
}

// Page `number` (from 1) of `pdf` rendered by poppler at `scale` times x_dpi by y_dpi. pdftocairo
// draws an image without interpolation as the PDF asks; pdftoppm (poppler's own rasteriser)
// smooths every image it scales by less than four, so it is asked for four pixels a dot each way.
enum class Renderer { pdftocairo, pdftoppm };
// A window of the page in dots (pdftoppm's four pixels a dot of a whole B-size page would be
// 270 million); width 0: the whole page.
struct Window {
  int x = 0, y = 0, width = 0, height = 0;
};
host::Picture render(Renderer renderer, const fs::path& pdf, int number, int x_dpi, int y_dpi, const fs::path& dir,
                     Window window = {}) {
  const int scale = renderer == Renderer::pdftoppm ? 4 : 1;
  const fs::path base = dir / ("rendered" + std::to_string(number));
  std::string tool = renderer == Renderer::pdftoppm ? "pdftoppm" : "pdftocairo -png";
  if (window.width > 0)
    tool += " -x " + std::to_string(window.x * scale) + " -y " + std::to_string(window.y * scale) + " -W " +
            std::to_string(window.width * scale) + " -H " + std::to_string(window.height * scale);
  const Outcome r = run(tool + " -singlefile -f " + std::to_string(number) + " -l " + std::to_string(number) + " -rx " +
                        std::to_string(x_dpi * scale) + " -ry " + std::to_string(y_dpi * scale) + " '" + pdf.string() +
                        "' '" + base.string() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  return host::read_picture(base.string() + (renderer == Renderer::pdftoppm ? ".ppm" : ".png"));
}

// Where a rendering differs from what it should show: empty when every sample is equal, else
// how many differ and the first of them. `want(x, y, p)` is the sample that should be there.
template <class Want>
std::string mismatch(const host::Picture& got, int width, int height, Want want) {
  if (got.width() != width || got.height() != height)
    return "rendered " + std::to_string(got.width()) + " x " + std::to_string(got.height()) + ", want " +
           std::to_string(width) + " x " + std::to_string(height);
  long differ = 0;
  std::string first;
  for (int y = 0; y < height; ++y)
    for (int p = 0; p < 3; ++p)
      for (int x = 0; x < width; ++x)
        if (got.plane(y, p)[x] != want(x, y, p) && differ++ == 0)
          first = "first at " + std::to_string(x) + "," + std::to_string(y) + " sample " + std::to_string(p) + ": " +
                  std::to_string(got.plane(y, p)[x]) + " for " + std::to_string(want(x, y, p));
  return differ ? std::to_string(differ) + " samples differ, " + first : "";
}
// The same for a window of a page of dots rendered at `scale` pixels a dot each way: every pixel
// of a dot's square is the dot.
std::string mismatch(const host::Picture& got, const printers::Page& page, int scale = 1, Window w = {}) {
  if (w.width == 0) w = {0, 0, page.width, page.height};
  return mismatch(got, w.width * scale, w.height * scale,
                  [&](int x, int y, int p) { return page.pixel(w.x + x / scale, w.y + y / scale)[p]; });
}
std::string mismatch(const host::Picture& got, const host::Picture& want, int scale = 1, Window w = {}) {
  if (w.width == 0) w = {0, 0, want.width(), want.height()};
  return mismatch(got, w.width * scale, w.height * scale,
                  [&](int x, int y, int p) { return want.plane(w.y + y / scale, p)[w.x + x / scale]; });
}

// Both of poppler's renderers at the dots' resolution, against the dots that should be there:
// pdftocairo the whole page, pdftoppm four times the resolution in `window`.
template <class Dots>
void expect_rendered_dots(const fs::path& pdf, int number, int x_dpi, int y_dpi, const Dots& dots, const fs::path& dir,
                          Window window = {}) {
  EXPECT_EQ(mismatch(render(Renderer::pdftocairo, pdf, number, x_dpi, y_dpi, dir), dots), "") << "pdftocairo";
  EXPECT_EQ(mismatch(render(Renderer::pdftoppm, pdf, number, x_dpi, y_dpi, dir, window), dots, 4, window), "")
      << "pdftoppm, 4 x 4 a dot";
}

// Dots of a few inks at random, so that any dot moved, merged or blurred shows.
printers::Page random_page(int width, int height, int x_dpi, int y_dpi, unsigned seed) {
  printers::Page page{width, height, x_dpi, y_dpi, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  static constexpr std::uint8_t inks[][3] = {{255, 255, 255}, {0, 0, 0}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {0, 0, 255}};
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < page.rgb.size(); i += 3) {
    const auto& ink = inks[random() % std::size(inks)];
    std::copy(ink, ink + 3, page.rgb.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return page;
}

class PdfPages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_poppler()) GTEST_SKIP() << "pdfinfo, pdftoppm and pdftocairo (poppler-utils) are not installed";
    std::string name = (fs::path(testing::TempDir()) / "pdf_pages_XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  fs::path dir_;
};

// Pages of several resolutions in one PDF: each its own paper size, each dot back where it was,
// drawn from a Flate image with interpolation off.
TEST_F(PdfPages, EveryPageHasItsPaperSizeAndItsDots) {
  const std::vector<printers::Page> pages = {random_page(240, 144, 120, 72, 1), random_page(300, 200, 300, 300, 2),
                                             random_page(150, 400, 100, 200, 3)};
  const fs::path pdf = dir_ / "pages.pdf";
  {
    host::OutputFile file(pdf.string());
    host::write_pdf_pages(pages, file);
  }
  const auto sizes = page_sizes(pdf);
  ASSERT_EQ(sizes.size(), pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& page = pages[i];
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_NEAR(sizes[i].first, page.width * 72.0 / page.x_resolution, 0.01);
    EXPECT_NEAR(sizes[i].second, page.height * 72.0 / page.y_resolution, 0.01);
    expect_rendered_dots(pdf, static_cast<int>(i) + 1, page.x_resolution, page.y_resolution, page, dir_);
  }
  const std::string bytes = slurp(pdf);
  EXPECT_NE(bytes.find("/FlateDecode"), std::string::npos);
  EXPECT_EQ(bytes.find("/DCTDecode"), std::string::npos);
  EXPECT_NE(bytes.find("/Interpolate false"), std::string::npos);
  EXPECT_EQ(bytes.find("/Interpolate true"), std::string::npos);
}

// A PDF that cannot be written says so, naming the file; one given up before finish() never
// appears; a page without dots or resolution is refused.
TEST_F(PdfPages, FailuresNameTheFileAndLeaveNothing) {
  if (fs::exists("/dev/full")) {
    host::OutputFile full("/dev/full");
    try {
      host::write_pdf_pages({random_page(64, 64, 72, 72, 4)}, full);
      ADD_FAILURE() << "a full device took the PDF";
    } catch (const host::HostError& error) {
      EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos) << error.what();
    }
  }
  const fs::path abandoned = dir_ / "abandoned.pdf";
  {
    host::OutputFile file(abandoned.string());
    host::PdfPages pdf(file);
    pdf.add_page(random_page(64, 64, 72, 72, 5));
  }
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);

  host::OutputFile file((dir_ / "bad.pdf").string());
  host::PdfPages pdf(file);
  EXPECT_THROW(pdf.add_page(printers::Page{10, 10, 0, 72, std::vector<std::uint8_t>(300)}), host::HostError);
  EXPECT_THROW(pdf.add_page(printers::Page{10, 10, 72, 72, std::vector<std::uint8_t>(299)}), host::HostError);
  EXPECT_THROW(pdf.finish(), host::HostError);
}

TEST(PdfNames, ByExtensionInAnyCase) {
  EXPECT_TRUE(host::names_a_pdf("page.pdf"));
  EXPECT_TRUE(host::names_a_pdf("dir/PAGE.PDF"));
  EXPECT_TRUE(host::names_a_pdf(".pdf"));
  EXPECT_FALSE(host::names_a_pdf("page.png"));
  EXPECT_FALSE(host::names_a_pdf("pdf"));
  EXPECT_FALSE(host::names_a_pdf("page.pdf.png"));
}

// printhost preview -o NAME.pdf, for a 120 x 72 dpi dot-matrix page, the packet printer's page and
// a four-ink separation page: the paper's size in points, and poppler's rendering at the
// printer's resolution equals the PNG preview pixel for pixel.
TEST_F(PdfPages, PreviewWritesThePdfOfThePngPreview) {
  const struct {
    const char* module;
    const char* print_flags;
    int x_dpi, y_dpi;
  } cases[] = {
      {"drv_dotmatrix", "--size 300x200", 120, 72},
      {"drv_tek4693", "--size 200x150", 139, 139},  // a page of fractional points
      {"drv_sep300_4paper", "--size 300x200 --color 2", 300, 300},  // yellow, magenta, cyan and black passes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const fs::path stream = dir_ / (std::string(c.module) + ".prn");
    const fs::path png = dir_ / (std::string(c.module) + ".png");
    const fs::path pdf = dir_ / (std::string(c.module) + ".pdf");
    const Outcome printed = printhost(std::string("print ") + c.module + " " SAMPLES_DIR "/chart.png " + c.print_flags +
                                      " -q -o '" + stream.string() + "'");
    ASSERT_EQ(printed.status, 0) << printed.out;
    for (const fs::path& out : {png, pdf}) {
      const Outcome previewed =
          printhost("preview '" + stream.string() + "' --module " + c.module + " -q -o '" + out.string() + "'");
      ASSERT_EQ(previewed.status, 0) << previewed.out;
    }
    EXPECT_EQ(slurp(pdf).substr(0, 5), "%PDF-");
    const host::Picture preview = host::read_picture(png.string());
    // The dpi come from the PNG's pHYs chunk, as a viewer reads them.
    const std::string png_bytes = slurp(png);
    const auto phys = png_bytes.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    auto be32 = [&](std::size_t at) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(png_bytes[at])) << 24 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(png_bytes[at + 1])) << 16 |
             static_cast<std::uint32_t>(static_cast<unsigned char>(png_bytes[at + 2])) << 8 |
             static_cast<unsigned char>(png_bytes[at + 3]);
    };
    const int x_dpi = static_cast<int>(std::lround(be32(phys + 4) * 0.0254));
    const int y_dpi = static_cast<int>(std::lround(be32(phys + 8) * 0.0254));
    EXPECT_EQ(x_dpi, c.x_dpi);
    EXPECT_EQ(y_dpi, c.y_dpi);
    const auto sizes = page_sizes(pdf);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].first, preview.width() * 72.0 / x_dpi, 0.01);
    EXPECT_NEAR(sizes[0].second, preview.height() * 72.0 / y_dpi, 0.01);
    // The window: the top of the page across its middle, where the modules put the picture.
    const int across = std::min(preview.width(), 400), down = std::min(preview.height(), 300);
    expect_rendered_dots(pdf, 1, x_dpi, y_dpi, preview, dir_, {(preview.width() - across) / 2, 0, across, down});
  }
}

// A stream of several jobs gives one PDF with a page for each, in order, each the PNG preview of
// its own job.
TEST_F(PdfPages, AStreamOfSeveralJobsIsOnePdfOfTheirPages) {
  if (!have_poppler()) GTEST_SKIP() << "pdfinfo, pdftoppm and pdftocairo (poppler-utils) are not installed";
  std::string both;
  std::vector<fs::path> pngs;
  for (const char* size : {"200x150", "300x120"}) {
    const fs::path stream = dir_ / (std::string("job") + size + ".prn"), png = dir_ / (std::string("job") + size + ".png");
    ASSERT_EQ(printhost(std::string("print drv_paintjet " SAMPLES_DIR "/chart.png --size ") + size + " -q -o '" + stream.string() + "'").status, 0);
    ASSERT_EQ(printhost("preview '" + stream.string() + "' --module drv_paintjet -q -o '" + png.string() + "'").status, 0);
    both += slurp(stream);
    pngs.push_back(png);
  }
  const fs::path stream = dir_ / "both.prn", pdf = dir_ / "both.pdf";
  std::ofstream(stream, std::ios::binary) << both;
  const Outcome previewed = printhost("preview '" + stream.string() + "' --module drv_paintjet -o '" + pdf.string() + "'");
  ASSERT_EQ(previewed.status, 0) << previewed.out;
  EXPECT_NE(previewed.out.find("2 pages"), std::string::npos) << previewed.out;
  EXPECT_FALSE(fs::exists(dir_ / "both-1.pdf")) << "every page in the one PDF";
  ASSERT_EQ(page_sizes(pdf).size(), 2u);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const host::Picture preview = host::read_picture(pngs[static_cast<std::size_t>(page - 1)].string());
    expect_rendered_dots(pdf, page, 180, 180, preview, dir_, {0, 0, std::min(preview.width(), 400), std::min(preview.height(), 300)});
  }
}

}  // namespace
