// printhost-cups alone, as CUPS runs it: raster pages at the PPD's resolution print line for line,
// square dots or not, and pages at another resolution keep their size on paper; the printer on
// the interface card prints with the card settings of its PPD and no drive C: of the user's.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string printhost(const std::string& arguments) {
  return "PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM " " + arguments;
}

bool module_built(const std::string& module) { return fs::exists(fs::path(MODULE_DIR) / (module + ".so")); }

// A test pattern of light values: ramps across and down and a checker of hard edges.
std::uint8_t sample(unsigned x, unsigned y, unsigned c, unsigned width, unsigned height) {
  switch (c) {
    case 0: return static_cast<std::uint8_t>((x * 255) / width);
    case 1: return static_cast<std::uint8_t>((y * 255) / height);
    default: return ((x / 16 + y / 16) % 2) ? 230 : 20;
  }
}

// One RGB page of `width` x `height` at `x_dpi` x `y_dpi`, written with the CUPS raster API.
void write_raster(const fs::path& path, unsigned width, unsigned height, unsigned x_dpi, unsigned y_dpi) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
  cups_page_header2_t h{};
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.HWResolution[0] = x_dpi;
  h.HWResolution[1] = y_dpi;
  h.cupsBitsPerColor = 8;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsColorSpace = CUPS_CSPACE_SRGB;
  h.cupsNumColors = 3;
  h.cupsBitsPerPixel = 24;
  h.cupsBytesPerLine = width * 3;
  ASSERT_TRUE(cupsRasterWriteHeader2(raster, &h));
  std::vector<unsigned char> line(h.cupsBytesPerLine);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x)
      for (unsigned c = 0; c < 3; ++c) line[3 * x + c] = sample(x, y, c, width, height);
    ASSERT_EQ(cupsRasterWritePixels(raster, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
  }
  cupsRasterClose(raster);
  ::close(fd);
}

// The same page as a binary PPM.
void write_ppm(const fs::path& path, unsigned width, unsigned height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (unsigned c = 0; c < 3; ++c) out.put(static_cast<char>(sample(x, y, c, width, height)));
}

// The first page of a CUPS raster file: its header, and its pixels as a PPM (8-bit RGB only).
cups_page_header2_t raster_to_ppm(const fs::path& raster_path, const fs::path& ppm) {
  cups_page_header2_t h{};
  const int fd = ::open(raster_path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  EXPECT_TRUE(raster && cupsRasterReadHeader2(raster, &h));
  EXPECT_EQ(h.cupsBitsPerPixel, 24u);
  std::ofstream out(ppm, std::ios::binary);
  out << "P6\n" << h.cupsWidth << " " << h.cupsHeight << "\n255\n";
  std::vector<unsigned char> line(h.cupsBytesPerLine);
  for (unsigned y = 0; y < h.cupsHeight; ++y) {
    EXPECT_EQ(cupsRasterReadPixels(raster, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
    out.write(reinterpret_cast<const char*>(line.data()), h.cupsWidth * 3);
  }
  cupsRasterClose(raster);
  ::close(fd);
  return h;
}

class FilterRaster : public testing::Test {
 protected:
  void SetUp() override {
    if (shell("command -v cupsfilter ps2pdf >/dev/null") != 0 || !fs::exists("/usr/lib/cups/filter"))
      GTEST_SKIP() << "CUPS is not installed (make test installs cups, cups-client, cups-filters and ghostscript)";
    dir_ = fs::path(testing::TempDir()) / ("printhost_filter_raster_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!std::getenv("PRINTHOST_KEEP_CUPS_TEST")) fs::remove_all(dir_, ignored);
  }

  fs::path ppd(const std::string& module) {
    const fs::path path = dir_ / (module + ".ppd");
    if (!fs::exists(path)) {
      EXPECT_EQ(shell(printhost("ppd " + module + " -o " + path.string())), 0);
    }
    return path;
  }
  // The filter as CUPS runs it on `input`; its stream, and what it said in `said`.
  std::string filter(const std::string& module, const fs::path& input, const std::string& options, std::string& said,
                     int expected_status = 0, const std::string& environment = "") {
    const fs::path out = dir_ / "filter.prn", err = dir_ / "filter.err";
    const int status = shell(environment + " PPD=" + ppd(module).string() + " " FILTER_PROGRAM " 1 user title 1 '" + options +
                             "' " + input.string() + " >" + out.string() + " 2>" + err.string());
    said = slurp(err);
    EXPECT_EQ(status, expected_status) << said;
    return slurp(out);
  }
  std::string printed(const std::string& module, const fs::path& picture, const std::string& options) {
    const fs::path out = dir_ / "expected.prn";
    EXPECT_EQ(shell(printhost("print " + module + " " + picture.string() + " -q -o " + out.string() + " " + options)), 0);
    return slurp(out);
  }
  // A cups-files.conf whose filter folder holds CUPS's filters and printhost-cups, for cupsfilter.
  fs::path cupsfilter_conf() {
    const fs::path bin = dir_ / "serverbin", filters = bin / "filter", conf = dir_ / "cups-files.conf";
    if (fs::exists(conf)) return conf;
    fs::create_directories(filters);
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups"))
      if (entry.path().filename() != "filter") fs::create_symlink(entry.path(), bin / entry.path().filename());
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups/filter"))
      fs::create_symlink(entry.path(), filters / entry.path().filename());
    fs::create_symlink(FILTER_PROGRAM, filters / "printhost-cups");
    std::ofstream(conf) << "ServerBin " << bin.string() << "\nDataDir /usr/share/cups\n";
    return conf;
  }
  fs::path dir_;
};

TEST_F(FilterRaster, APageAtThePrintersResolutionPrintsLineForLineAndOthersKeepTheirSizeOnPaper) {
  if (!module_built("drv_dotmatrix")) GTEST_SKIP() << "drv_dotmatrix is not built";
  // drv_dotmatrix prints 120 x 72 dpi on 960 x 720 dots (A size) or 1632 x 720 (B size).
  struct Case {
    unsigned width, height, x_dpi, y_dpi;
    std::string cups_options, printhost_options;
  } cases[] = {
      {960, 720, 120, 72, "", "--size 960x720"},                                          // the PPD's page, line for line
      {1632, 720, 120, 72, "PageSize=w979h720", "--paper \"b size\" --size 1632x720"},  // the other paper
      {400, 300, 120, 72, "", "--size 400x300"},                                          // smaller than the page
      {1920, 1440, 240, 144, "", "--size 960x720"},                                       // each axis halved
      {480, 720, 60, 72, "", "--size 960x720"},                                           // doubled across only
      {960, 1200, 120, 120, "", "--size 960x720"},                                        // square dots
      {2000, 720, 120, 72, "", "--size 960x346"},  // wider than the page: fitted keeping its shape on paper
  };
  const fs::path raster = dir_ / "page.ras", ppm = dir_ / "page.ppm";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.x_dpi) + " x " +
                 std::to_string(c.y_dpi) + " dpi " + c.cups_options);
    write_raster(raster, c.width, c.height, c.x_dpi, c.y_dpi);
    write_ppm(ppm, c.width, c.height);
    std::string said;
    const std::string stream = filter("drv_dotmatrix", raster, c.cups_options, said);
    const std::string expected = printed("drv_dotmatrix", ppm, c.printhost_options);
    ASSERT_GT(expected.size(), 100u);
    EXPECT_TRUE(stream == expected) << said;
    const std::string size = c.printhost_options.substr(c.printhost_options.rfind(' ') + 1);
    EXPECT_NE(said.find(std::regex_replace(size, std::regex("x"), " x ") + " dots sent"), std::string::npos) << said;
  }
}

// A PDF through cupsfilter with the PPD's own filters: CUPS renders the page at 120 x 72 dpi, and
// the stream prints the whole 720-row page, as printhost print prints the page CUPS rendered.
TEST_F(FilterRaster, APdfThroughCupsfilterPrintsTheWholeDotMatrixPage) {
  if (!module_built("drv_dotmatrix")) GTEST_SKIP() << "drv_dotmatrix is not built";
  const fs::path ps = dir_ / "page.ps", pdf = dir_ / "page.pdf", raster = dir_ / "page.ras", ppm = dir_ / "page.ppm",
                 got = dir_ / "cupsfilter.prn", log = dir_ / "cupsfilter.log";
  // A bar along the bottom of the page and a block in the middle.
  std::ofstream(ps) << "%!PS\n<</PageSize[576 720]>>setpagedevice\n0 0 576 36 rectfill 100 300 200 200 rectfill showpage\n";
  ASSERT_EQ(shell("ps2pdf " + ps.string() + " " + pdf.string()), 0);
  const std::string ppd_path = ppd("drv_dotmatrix").string();
  ASSERT_EQ(shell("cupsfilter -p " + ppd_path + " -m application/vnd.cups-raster " + pdf.string() + " >" + raster.string() +
                  " 2>/dev/null"),
            0);
  const cups_page_header2_t h = raster_to_ppm(raster, ppm);
  EXPECT_EQ(h.HWResolution[0], 120u);
  EXPECT_EQ(h.HWResolution[1], 72u);
  EXPECT_EQ(h.cupsWidth, 960u);
  EXPECT_EQ(h.cupsHeight, 720u);

  ASSERT_EQ(shell("cupsfilter -e -c " + cupsfilter_conf().string() + " -p " + ppd_path + " -m printer/drv_dotmatrix " +
                  pdf.string() + " >" + got.string() + " 2>" + log.string()),
            0)
      << slurp(log);
  EXPECT_NE(slurp(log).find("960 x 720 dots sent"), std::string::npos) << slurp(log);
  EXPECT_EQ(slurp(log).find("resampling"), std::string::npos) << slurp(log);
  EXPECT_TRUE(slurp(got) == printed("drv_dotmatrix", ppm, "--size 960x720")) << "the stream is not the 960 x 720 page";
}

// Every PPD and the filter agree: for each module's every paper, the raster CUPS makes from the
// PPD has the module's resolution, and the filter prints it line for line on the whole page.
TEST_F(FilterRaster, EveryPpdsRasterPrintsLineForLine) {
  const fs::path ps = dir_ / "page.ps", pdf = dir_ / "page.pdf", raster = dir_ / "page.ras", ppm = dir_ / "page.ppm";
  std::ofstream(ps) << "%!PS\n0 0 1 setrgbcolor 72 72 200 300 rectfill showpage\n";
  ASSERT_EQ(shell("ps2pdf " + ps.string() + " " + pdf.string()), 0);
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(MODULE_DIR)) {
    const std::string module = entry.path().stem().string();
    if (shell(printhost("print " + module + " " SAMPLES_DIR "/chart.png -q -o /dev/null 2>/dev/null")) != 0) continue;
    const std::string text = slurp(ppd(module));
    const std::regex resolution(R"(\*DefaultResolution: (\d+)(?:x(\d+))?dpi)");
    std::smatch dpi;
    ASSERT_TRUE(std::regex_search(text, dpi, resolution)) << module;
    const unsigned x_dpi = std::stoul(dpi[1]), y_dpi = dpi[2].matched ? std::stoul(dpi[2]) : x_dpi;
    // A paper the module prints at a resolution of its own says so in its PageSize code.
    const std::regex size(R"re(\n\*PageSize (w\d+h\d+(?:\.\d+)?)/[^"]*"([^"]*)")re"), own_dpi(R"(/HWResolution\[(\d+) (\d+)\])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), size); it != std::sregex_iterator(); ++it) {
      const std::string page_size = (*it)[1], code = (*it)[2];
      std::smatch paper_dpi;
      const bool own = std::regex_search(code, paper_dpi, own_dpi);
      SCOPED_TRACE(module + " " + page_size);
      ASSERT_EQ(shell("cupsfilter -p " + ppd(module).string() + " -o PageSize=" + page_size +
                      " -m application/vnd.cups-raster " + pdf.string() + " >" + raster.string() + " 2>/dev/null"),
                0);
      const cups_page_header2_t h = raster_to_ppm(raster, ppm);
      EXPECT_EQ(h.HWResolution[0], own ? std::stoul(paper_dpi[1]) : x_dpi);
      EXPECT_EQ(h.HWResolution[1], own ? std::stoul(paper_dpi[2]) : y_dpi);
      std::string said;
      filter(module, raster, "PageSize=" + page_size, said);
      // Resampled only across, where the module's line buffer is narrower than its page.
      std::smatch resampled;
      if (std::regex_search(said, resampled, std::regex(R"(resampling the picture from \d+ x (\d+) to \d+ x (\d+): (.*))"))) {
        EXPECT_EQ(resampled[1], std::to_string(h.cupsHeight));
        EXPECT_EQ(resampled[2], std::to_string(h.cupsHeight));
        EXPECT_EQ(resampled[3].str().rfind("wider than the module's line buffer", 0), 0u) << said;
      }
      EXPECT_NE(said.find(std::to_string(h.cupsWidth) + " x " + std::to_string(h.cupsHeight) + " dots sent"), std::string::npos)
          << said;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

// The card's settings are PPD options: the PPD's defaults print with nothing set up (HOME an empty
// folder), and a changed setting prints as printhost print does with orvcfg's configuration.
TEST_F(FilterRaster, TheCardPrinterPrintsWithThePpdsCardSettingsAndNoDriveC) {
  if (!module_built("drv_orvane")) GTEST_SKIP() << "drv_orvane is not built";
  const fs::path home = dir_ / "home", picture = dir_ / "page.ppm";
  fs::create_directories(home);
  write_ppm(picture, 300, 200);
  const std::string ppd_text = slurp(ppd("drv_orvane"));
  // What lpadmin -o does: the queue's PPD with another default.
  const fs::path changed_ppd = dir_ / "changed.ppd";
  std::ofstream(changed_ppd) << std::regex_replace(ppd_text, std::regex(R"(\*DefaultprinthostCardBase: 2A8)"),
                                                   "*DefaultprinthostCardBase: 300");
  struct Case {
    std::string ppd, options, orvcfg_answers;
  } cases[] = {
      {"drv_orvane", "", "02A8\n10\n5\n"},  // the PPD's defaults
      {"drv_orvane", "printhostCardPrinter=2 printhostCardBase=3BC printhostCardInterrupt=11 printhostCardDma=6",
       "23BC\n11\n6\n"},
      {"drv_orvane", "printhostCardDma=1 printhostCardInterrupt=3", "02A8\n3\n1\n"},
      {"changed", "", "0300\n10\n5\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppd + " " + c.options);
    const fs::path drive_c = dir_ / ("drive_c" + std::to_string(++n));
    fs::create_directories(drive_c / "orvane");
    ASSERT_EQ(shell("printf '" + c.orvcfg_answers + "' | " ORVCFG_PROGRAM " --drive-c " + drive_c.string() + " >/dev/null"), 0);
    const std::string expected = printed("drv_orvane", picture, "--drive-c " + drive_c.string() + " --color \"4 color\"");
    ASSERT_GT(expected.size(), 1000u);
    const fs::path ppd_path = c.ppd == "changed" ? changed_ppd : ppd("drv_orvane");
    const fs::path out = dir_ / "filter.prn", err = dir_ / "filter.err";
    EXPECT_EQ(shell("env -u XDG_CONFIG_HOME HOME=" + home.string() + " PPD=" + ppd_path.string() + " " FILTER_PROGRAM
                    " 1 user title 1 'ColorModel=4ColorOutput " + c.options + "' " + picture.string() + " >" + out.string() +
                    " 2>" + err.string()),
              0)
        << slurp(err);
    EXPECT_TRUE(slurp(out) == expected) << slurp(err);
    EXPECT_TRUE(fs::is_empty(home)) << "the filter made something in HOME";
  }
}

TEST_F(FilterRaster, ACardSettingThePpdDoesNotOfferIsRefusedWithOneError) {
  if (!module_built("drv_orvane")) GTEST_SKIP() << "drv_orvane is not built";
  const fs::path picture = dir_ / "page.ppm";
  write_ppm(picture, 30, 20);
  for (const std::string option : {"printhostCardBase=3FD", "printhostCardBase=020", "printhostCardInterrupt=2",
                                   "printhostCardDma=4", "printhostCardPrinter=4"}) {
    SCOPED_TRACE(option);
    std::string said;
    EXPECT_EQ(filter("drv_orvane", picture, option, said, 1), "");
    EXPECT_NE(said.find("ERROR: option " + option + ": not offered"), std::string::npos) << said;
    EXPECT_EQ(said.find("ERROR:"), said.rfind("ERROR:")) << said;
  }
}

}  // namespace
