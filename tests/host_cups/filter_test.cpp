// printhost-cups alone, as CUPS runs it: raster pages at the PPD's resolution print line for line,
// square dots or not, and pages at another resolution keep their size on paper; the printer on
// the interface card prints with the card settings of its PPD and no drive C: of the user's; a
// raster header the job cannot use is refused in one line before anything is allocated for it.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::shell;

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

// The top left `width` x `height` of binary PPM `from`, as a PPM: a whole page printed line for
// line leaves out the last column and line, where the module's walks would run past the paper.
void crop_ppm(const fs::path& from, const fs::path& to, unsigned width, unsigned height) {
  std::ifstream in(from, std::ios::binary);
  std::string magic;
  unsigned w = 0, h = 0, top = 0;
  in >> magic >> w >> h >> top;
  in.get();
  std::vector<char> row(static_cast<std::size_t>(w) * 3);
  std::ofstream out(to, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (unsigned y = 0; y < height; ++y) {
    in.read(row.data(), static_cast<std::streamsize>(row.size()));
    out.write(row.data(), static_cast<std::streamsize>(width) * 3);
  }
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
    scratch_.emplace("filter_raster");
    dir_ = scratch_->path();
  }
  void TearDown() override {
    if (scratch_ && std::getenv("PRINTHOST_KEEP_CUPS_TEST")) scratch_->keep();
    scratch_.reset();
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
  std::optional<test_support::ScratchDir> scratch_;  // made with mkdtemp, removed with the test
  fs::path dir_;
};

TEST_F(FilterRaster, APageAtThePrintersResolutionPrintsLineForLineAndOthersKeepTheirSizeOnPaper) {
  if (!module_built("drv_dotmatrix")) GTEST_SKIP() << "drv_dotmatrix is not built";
  // drv_dotmatrix prints 120 x 72 dpi on 960 x 720 dots (A size) or 1632 x 720 (B size).
  // A whole page keeps within the room the module's walks leave (the page less a line here): line
  // for line, its last line is left out; scaled, it is fitted to that room.
  struct Case {
    unsigned width, height, x_dpi, y_dpi;
    std::string cups_options, printhost_options;
    unsigned crop_width = 0, crop_height = 0;  // the part of the page printed line for line
  } cases[] = {
      {960, 720, 120, 72, "", "--size 960x719", 960, 719},                                          // the PPD's page, line for line
      {1632, 720, 120, 72, "PageSize=w979h720", "--paper \"b size\" --size 1632x719", 1632, 719},  // the other paper
      {400, 300, 120, 72, "", "--size 400x300"},                                                    // smaller than the page
      {1920, 1440, 240, 144, "", "--size 959x719"},                                                 // each axis halved
      {480, 720, 60, 72, "", "--size 959x719"},                                                     // doubled across only
      {960, 1200, 120, 120, "", "--size 959x719"},                                                  // square dots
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
    const fs::path picture = c.crop_width ? dir_ / "page_cropped.ppm" : ppm;
    if (c.crop_width) crop_ppm(ppm, picture, c.crop_width, c.crop_height);
    const std::string expected = printed("drv_dotmatrix", picture, c.printhost_options);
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
  // Line for line, all but the last line, which the module's walk would run past the paper.
  EXPECT_NE(slurp(log).find("960 x 719 dots sent"), std::string::npos) << slurp(log);
  EXPECT_EQ(slurp(log).find("resampling"), std::string::npos) << slurp(log);
  const fs::path cropped = dir_ / "page_cropped.ppm";
  crop_ppm(ppm, cropped, 960, 719);
  EXPECT_TRUE(slurp(got) == printed("drv_dotmatrix", cropped, "--size 960x719")) << "the stream is not the 960 x 720 page";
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
      // A whole page leaves out at most the last column and line, where the module's walks would
      // run past the paper.
      const auto within_a_dot = [](unsigned printed, unsigned made) { return printed <= made && printed + 1 >= made; };
      if (std::regex_search(said, resampled, std::regex(R"(resampling the picture from \d+ x (\d+) to \d+ x (\d+): (.*))"))) {
        EXPECT_TRUE(within_a_dot(std::stoul(resampled[1]), h.cupsHeight)) << said;
        EXPECT_EQ(resampled[1], resampled[2]) << said;
        EXPECT_EQ(resampled[3].str().rfind("wider than the module's line buffer", 0), 0u) << said;
      }
      std::smatch sent;
      ASSERT_TRUE(std::regex_search(said, sent, std::regex(R"((\d+) x (\d+) dots sent)"))) << said;
      EXPECT_TRUE(within_a_dot(std::stoul(sent[1]), h.cupsWidth) && within_a_dot(std::stoul(sent[2]), h.cupsHeight)) << said;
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

// CUPS raster made byte by byte, so that a header may say anything: the sync word of `version`
// ('t', '2' or '3') in either byte order, the header's numbers in the same order, then the rows as
// they are ('t', '3') or each as one run of literal pixels ('2').
struct RawPage {
  std::uint32_t width = 8, height = 4, x_dpi = 120, y_dpi = 72;
  std::uint32_t bits_per_color = 8, bits_per_pixel = 24, bytes_per_line = 24;
  std::uint32_t color_order = 0, color_space = 19, num_colors = 3;
  std::size_t rows = 4;  // rows of data written after the header
};
std::string raw_raster(const std::vector<RawPage>& pages, char version = '2', bool big_endian = false) {
  std::string out = big_endian ? std::string("RaS") + version : std::string(1, version) + "SaR";
  for (const RawPage& p : pages) {
    std::string header(sizeof(cups_page_header2_t), '\0');
    const auto put = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>(big_endian ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    put(offsetof(cups_page_header2_t, HWResolution), p.x_dpi);
    put(offsetof(cups_page_header2_t, HWResolution) + 4, p.y_dpi);
    put(offsetof(cups_page_header2_t, cupsWidth), p.width);
    put(offsetof(cups_page_header2_t, cupsHeight), p.height);
    put(offsetof(cups_page_header2_t, cupsBitsPerColor), p.bits_per_color);
    put(offsetof(cups_page_header2_t, cupsBitsPerPixel), p.bits_per_pixel);
    put(offsetof(cups_page_header2_t, cupsBytesPerLine), p.bytes_per_line);
    put(offsetof(cups_page_header2_t, cupsColorOrder), p.color_order);
    put(offsetof(cups_page_header2_t, cupsColorSpace), p.color_space);
    put(offsetof(cups_page_header2_t, cupsNumColors), p.num_colors);
    out += header;
    const unsigned samples = p.bits_per_pixel / 8 ? p.bits_per_pixel / 8 : 1;
    for (std::size_t y = 0; y < p.rows; ++y) {
      std::string row;
      for (std::uint32_t x = 0; x < p.width && row.size() < p.bytes_per_line; ++x)
        for (unsigned c = 0; c < samples; ++c)
          row += static_cast<char>(samples == 1 ? (sample(x, y, 0, p.width, p.height) * 3 + sample(x, y, 1, p.width, p.height) * 6 +
                                                   sample(x, y, 2, p.width, p.height)) / 10
                                                : sample(x, y, c, p.width, p.height));
      if (version != '2') {
        out += row;
        continue;
      }
      out += '\0';  // the row once
      for (std::size_t at = 0; at < row.size(); at += 128 * samples) {
        const std::size_t n = std::min<std::size_t>(128, (row.size() - at) / samples);
        out += static_cast<char>(257 - n);
        out += row.substr(at, n * samples);
      }
    }
  }
  return out;
}

// The same page as a PPM, grey as equal red, green and blue.
void write_raw_ppm(const fs::path& path, const RawPage& p) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  for (unsigned y = 0; y < p.height; ++y)
    for (unsigned x = 0; x < p.width; ++x)
      for (unsigned c = 0; c < 3; ++c)
        out.put(static_cast<char>(p.num_colors == 1 ? (sample(x, y, 0, p.width, p.height) * 3 + sample(x, y, 1, p.width, p.height) * 6 +
                                                       sample(x, y, 2, p.width, p.height)) / 10
                                                    : sample(x, y, c, p.width, p.height)));
}

RawPage with_rows(RawPage p, std::size_t rows) {
  p.rows = rows;
  return p;
}
RawPage grey_page(std::uint32_t width, std::uint32_t height) {
  RawPage p;
  p.width = width;
  p.height = height;
  p.rows = height;
  p.bits_per_pixel = 8;
  p.bytes_per_line = width;
  p.color_space = 18;
  p.num_colors = 1;
  return p;
}
RawPage rgb_page(std::uint32_t width, std::uint32_t height, std::uint32_t space = 19) {
  RawPage p;
  p.width = width;
  p.height = height;
  p.rows = height;
  p.bytes_per_line = width * 3;
  p.color_space = space;
  return p;
}

// Every version of the stream, in both byte orders, in grey and RGB, prints as printhost print
// prints the same picture.
TEST_F(FilterRaster, EveryVersionAndByteOrderOfTheStreamPrints) {
  if (!module_built("drv_dotmatrix")) GTEST_SKIP() << "drv_dotmatrix is not built";
  struct Case {
    char version;
    bool big_endian;
    RawPage page;
  } cases[] = {
      {'2', false, rgb_page(300, 90)},     {'2', true, grey_page(300, 90)},  {'t', false, grey_page(200, 40)},
      {'t', true, rgb_page(200, 40, 1)},   {'3', false, rgb_page(200, 40, 20)}, {'3', true, grey_page(130, 40)},
  };
  const fs::path raster = dir_ / "raw.ras", ppm = dir_ / "raw.ppm";
  for (Case c : cases) {
    SCOPED_TRACE(std::string("version ") + c.version + (c.big_endian ? " big-endian " : " little-endian ") +
                 std::to_string(c.page.num_colors) + " colour(s)");
    if (c.version == 't') c.page.num_colors = 0;  // the first version does not count them
    std::ofstream(raster, std::ios::binary) << raw_raster({c.page}, c.version, c.big_endian);
    c.page.num_colors = c.page.bits_per_pixel == 8 ? 1 : 3;
    write_raw_ppm(ppm, c.page);
    std::string said;
    const std::string stream = filter("drv_dotmatrix", raster, "", said);
    EXPECT_TRUE(stream == printed("drv_dotmatrix", ppm, "--size " + std::to_string(c.page.width) + "x" + std::to_string(c.page.height)))
        << said;
  }
}

// Runs the filter on `input` in at most `megabytes` of address space: an allocation of what a
// hostile header claims fails there rather than passing unseen.
int filter_in_memory_limit(const fs::path& ppd, const fs::path& input, const fs::path& err, const fs::path& out,
                           int megabytes = 512, const std::string& copies = "1", const std::string& environment = "") {
  return shell("prlimit --as=" + std::to_string(std::int64_t{megabytes} << 20) + " env " + environment + " PPD=" + ppd.string() +
               " " FILTER_PROGRAM
               " 1 user title " + copies + " '' " + input.string() + " >" + out.string() + " 2>" + err.string());
}

TEST_F(FilterRaster, AHostileRasterHeaderIsRefusedInOneLineBeforeAnythingIsAllocatedForIt) {
  if (shell("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "prlimit is not installed";
  const auto with = [](RawPage p, auto&& change) {
    change(p);
    return p;
  };
  struct Case {
    std::string what;
    std::string stream;
    std::string says;
  } cases[] = {
      {"2 GB lines for a 1-pixel width",
       raw_raster({with(grey_page(1, 1), [](RawPage& p) { p.bytes_per_line = 2147483646; })}),
       "raster page 1: 2147483646 bytes a line for 1 pixels of 1 byte (1 expected)"},
      {"the same, big-endian",
       raw_raster({with(grey_page(1, 1), [](RawPage& p) { p.bytes_per_line = 2147483646; })}, '2', true),
       "raster page 1: 2147483646 bytes a line for 1 pixels of 1 byte (1 expected)"},
      {"short lines", raw_raster({with(rgb_page(100, 2), [](RawPage& p) { p.bytes_per_line = 100; })}),
       "raster page 1: 100 bytes a line for 100 pixels of 3 bytes (300 expected)"},
      {"colour order 187", raw_raster({with(rgb_page(8, 4), [](RawPage& p) { p.color_order = 187; })}),
       "raster page 1: colour order 187 is none CUPS raster has"},
      {"banded RGB", raw_raster({with(rgb_page(8, 4), [](RawPage& p) { p.color_order = 1; })}),
       "raster page 1: colour order 1 (banded); this filter takes RGB chunked"},
      {"colour space 187", raw_raster({with(rgb_page(8, 4), [](RawPage& p) { p.color_space = 187; })}),
       "raster page 1: colour space 187 is none CUPS raster has"},
      {"CMYK", raw_raster({with(rgb_page(8, 4), [](RawPage& p) { p.color_space = 6; })}),
       "raster page 1: colour space 6 (CMYK); this filter takes grey (W, SW) or RGB (RGB, SRGB, AdobeRGB)"},
      {"16 bits", raw_raster({with(rgb_page(8, 4), [](RawPage& p) { p.bits_per_color = 16; })}),
       "raster page 1: 16 bits per colour; this filter takes 8"},
      {"bits per pixel", raw_raster({with(rgb_page(8, 4), [](RawPage& p) { p.bits_per_pixel = 32; })}),
       "raster page 1: 32 bits per pixel for 3 colours of 8 bits"},
      {"colours", raw_raster({with(rgb_page(8, 4), [](RawPage& p) { p.num_colors = 4; })}),
       "raster page 1: 4 colours in colour space SRGB, which has 3"},
      {"no width", raw_raster({with(rgb_page(8, 4), [](RawPage& p) { p.width = 0; })}), "raster page 1: 0 x 4 pixels: the page is empty"},
      {"too wide", raw_raster({with(grey_page(70000, 1), [](RawPage& p) { p.rows = 0; })}),
       "raster page 1: 70000 x 1 pixels is more than this filter takes (65535 on a side, 268435456 pixels in all)"},
      {"too many pixels", raw_raster({with(grey_page(20000, 20000), [](RawPage& p) { p.rows = 0; })}),
       "raster page 1: 20000 x 20000 pixels is more than this filter takes (65535 on a side, 268435456 pixels in all)"},
      {"no resolution", raw_raster({with(rgb_page(8, 4), [](RawPage& p) { p.y_dpi = 0; })}), "raster page 1: no resolution (120 x 0 dpi)"},
      {"a cut header", raw_raster({rgb_page(8, 4)}).substr(0, 100), "raster page 1: the stream ends inside its header (96 of 1796 bytes)"},
      {"a bad second page",
       raw_raster({rgb_page(8, 4), with(grey_page(1, 1), [](RawPage& p) { p.bytes_per_line = 2147483646; })}),
       "raster page 2: 2147483646 bytes a line for 1 pixels of 1 byte (1 expected)"},
  };
  const fs::path input = dir_ / "hostile.ras", err = dir_ / "err", out = dir_ / "out";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(input, std::ios::binary) << c.stream;
    EXPECT_EQ(filter_in_memory_limit(ppd("drv_dotmatrix"), input, err, out), 1);
    const std::string said = slurp(err);
    EXPECT_NE(said.find("ERROR: " + c.says + "\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("ERROR:"), said.rfind("ERROR:")) << said;
  }
}

// A page of 16000 x 16000 pixels in 33 KB of repeated rows is within the limits: it prints, read
// as it comes in a limited address space and with no folder to write to.
TEST_F(FilterRaster, AHugePageInAFewKilobytesPrintsWithoutMemoryOrDisk) {
  if (shell("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "prlimit is not installed";
  std::string stream = raw_raster({with_rows(grey_page(16000, 16000), 0)});
  // Rows of one grey, each repeated 256 times, in runs of 128 pixels.
  std::string row(1, static_cast<char>(255));
  for (int run = 0; run < 125; ++run) row += std::string{static_cast<char>(127), static_cast<char>(run * 2)};
  for (int rows = 0; rows < 16000; rows += 256) stream += row;
  EXPECT_LT(stream.size(), 40000u);
  const fs::path input = dir_ / "huge.ras", err = dir_ / "err", out = dir_ / "out";
  std::ofstream(input, std::ios::binary) << stream;
  fs::create_directories(dir_ / "no_tmp");
  EXPECT_EQ(shell("chmod 500 " + (dir_ / "no_tmp").string()), 0);
  EXPECT_EQ(filter_in_memory_limit(ppd("drv_dotmatrix"), input, err, out, 512, "1", "TMPDIR=" + (dir_ / "no_tmp").string()), 0)
      << slurp(err);
  EXPECT_TRUE(fs::is_empty(dir_ / "no_tmp"));
  EXPECT_NE(slurp(err).find("INFO: resampling the picture from 16000 x 16000 to 719 x 719"), std::string::npos) << slurp(err);
  EXPECT_GT(fs::file_size(out), 1000u);
}

TEST_F(FilterRaster, CopiesOutOfRangeAreClampedWithAWarningAndNonNumbersRefused) {
  const fs::path input = dir_ / "page.ras", err = dir_ / "err", out = dir_ / "out";
  std::ofstream(input, std::ios::binary) << raw_raster({rgb_page(16, 8)});
  struct Case {
    std::string copies;
    int status;
    std::size_t pages;
    std::string says;
  } cases[] = {
      {"3", 0, 3, ""},
      {"999", 0, 999, ""},
      {"1000", 0, 999, "WARNING: 1000 copies asked; printing 999, the most this filter prints\n"},
      {"2147483648", 0, 999, "WARNING: 2147483648 copies asked; printing 999, the most this filter prints\n"},
      {"99999999999999999999999", 0, 999, "WARNING: 99999999999999999999999 copies asked; printing 999"},
      {"0", 1, 0, "ERROR: copies '0': not a number of copies (1 to 999)\n"},
      {"-2", 1, 0, "ERROR: copies '-2': not a number of copies (1 to 999)\n"},
      {"two", 1, 0, "ERROR: copies 'two': not a number of copies (1 to 999)\n"},
      {"", 1, 0, "ERROR: copies '': not a number of copies (1 to 999)\n"},
      {"4x", 1, 0, "ERROR: copies '4x': not a number of copies (1 to 999)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("copies '" + c.copies + "'");
    EXPECT_EQ(filter_in_memory_limit(ppd("drv_dotmatrix"), input, err, out, 512, "'" + c.copies + "'"), c.status);
    const std::string said = slurp(err);
    std::size_t pages = 0;
    for (std::size_t at = said.find("PAGE: 1 1"); at != std::string::npos; at = said.find("PAGE: 1 1", at + 1)) ++pages;
    EXPECT_EQ(pages, c.pages);
    if (!c.says.empty()) {
      EXPECT_NE(said.find(c.says), std::string::npos) << said.substr(0, 500);
    }
  }
}

// SIGTERM while the filter waits for its input: nothing was sent, and the filter says so rather
// than that the printer's end of job went out.
TEST_F(FilterRaster, ASigtermBeforeAnyByteSaysNothingWasSent) {
  for (const std::string head : {"", "2SaR"}) {
    SCOPED_TRACE(head.empty() ? "no byte of input" : "the sync word only");
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const fs::path err = dir_ / "err";
    const std::string ppd_env = "PPD=" + ppd("drv_dotmatrix").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(input[0], STDIN_FILENO);
      ::close(input[1]);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), o = ::open("/dev/null", O_WRONLY);
      ::dup2(e, STDERR_FILENO);
      ::dup2(o, STDOUT_FILENO);
      ::putenv(const_cast<char*>(ppd_env.c_str()));
      ::execl(FILTER_PROGRAM, "printhost-cups", "1", "user", "title", "1", "", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(input[0]);
    if (!head.empty()) {
      ASSERT_EQ(::write(input[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
    }
    // Once the filter catches SIGTERM it may have it.
    const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
    for (;;) {
      const std::string status = slurp(status_file);
      const auto at = status.find("SigCgt:");
      if (at == std::string::npos) break;
      if (std::stoull(status.substr(at + 7), nullptr, 16) & (1ull << (SIGTERM - 1))) break;
      std::this_thread::yield();
    }
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(input[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(err);
    EXPECT_NE(slurp(err).find("INFO: job cancelled before anything was sent to the printer\n"), std::string::npos) << slurp(err);
    EXPECT_EQ(slurp(err).find("end of job was sent"), std::string::npos) << slurp(err);
  }
}

}  // namespace
