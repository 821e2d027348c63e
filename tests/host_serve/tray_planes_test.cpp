// The inks of a separation page alone: serve writes each ink plane of a page as a PNG of its own
// beside the page, the planes together hold exactly the page's inked dots, and the tray serves
// them by job, page and plane index, refusing any other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "host/job/job_options.h"
#include "host/job/page_output.h"
#include "host/picture/read_picture.h"
#include "host/serve/tray/tray.h"
#include "tray_support.h"

namespace {

using namespace tray_test;

// One channel below 255 is enough to count as ink, so a pure yellow dot at (255, 255, 0) is not
// white even though two of its channels are full.
bool white_at(const host::Picture& picture, int x, int y) {
  return picture.sample(x, y, 0) == 255 && picture.sample(x, y, 1) == 255 && picture.sample(x, y, 2) == 255;
}

// Each test gets a temporary directory of its own and one print stream made in SetUp, which run()
// can replay as often as the test likes. The stream lies beside out_ and not in it, so a listing
// of out_ holds only what the jobs wrote.
class SeparationPlanes : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, while TearDown still runs.
  void SetUp() override {
    dir_ = make_temp_dir("tray_planes");
    ASSERT_FALSE(dir_.empty());
    out_ = dir_ / "out";
    fs::create_directories(out_);
    ::setenv("PRINTHOST_MODULE_PATH", MODULE_DIR, 1);
    stream_ = dir_ / "job.prn";
    // The command's raw wait status is 0 only when it exited normally with 0. The path is quoted
    // because a shell reads the line.
    ASSERT_EQ(std::system(("PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM " print drv_sep300_4paper " SAMPLES_DIR
                           "/chart.png --size 200x120 --color 4 -q -o '" + stream_.string() + "'").c_str()),
              0);
    printer_ = host::describe_printer_page("drv_sep300_4paper", host::JobOptions{});
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code error;
    fs::remove_all(dir_, error);
  }

  // The stream, as one connection that sends it and closes, through serve's job.
  host::JobReport run(bool keep_planes) {
    host::StreamJobSpec job;
    // The job holds a pointer, not a copy; printer_ is a fixture member and so outlives the run.
    job.printer = &printer_;
    job.listener = "127.0.0.1:9100";
    job.port = 9100;
    job.out_dir = out_.string();
    job.job = 1;
    job.keep_planes = keep_planes;
    // Opened anew for each run, so a second run reads from the first byte again. The end of the
    // file stands for the sender closing its side.
    const int fd = ::open(stream_.c_str(), O_RDONLY | O_CLOEXEC);
    return host::run_stream_job(host::Connection{fd, "127.0.0.1:40001"}, job, 1);
  }

  fs::path dir_, out_, stream_;
  host::PrinterPage printer_;
};

TEST_F(SeparationPlanes, EachInkIsAPngOfItsOwnAndTogetherTheyAreThePagesInk) {
  const host::JobReport report = run(true);
  // Checked ahead of the file lists, so that a job that failed reports its own message and not
  // just a wrong count.
  ASSERT_FALSE(report.error) << printers::describe(*report.error);
  ASSERT_FALSE(report.write_error) << *report.write_error;
  ASSERT_EQ(report.files.size(), 1u);
  ASSERT_EQ(report.plane_files.size(), 1u);
  const auto& planes = report.plane_files[0];
  ASSERT_EQ(planes.size(), 4u);
  const std::string stem = fs::path(report.files[0]).stem().string();
  // The order matters as well as the names: position i here is compared with plane i of the
  // report.
  const char* names[] = {"yellow", "magenta", "cyan", "black"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(planes[i].first, names[i]);
    EXPECT_EQ(fs::path(planes[i].second).filename().string(), stem + "-plane-" + names[i] + ".png");
    EXPECT_EQ(fs::path(planes[i].second).parent_path(), fs::path(report.files[0]).parent_path());
  }

  const host::Picture page = host::read_picture(report.files[0]);
  std::vector<host::Picture> inks;
  for (const auto& [name, file] : planes) inks.push_back(host::read_picture(file));
  long inked = 0;
  std::vector<long> dots_of(4, 0);
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      bool any = false;
      for (std::size_t i = 0; i < inks.size(); ++i) {
        // The sizes are compared before the first sample is read, so the page's x and y are valid
        // in each plane too.
        ASSERT_EQ(inks[i].width(), page.width());
        ASSERT_EQ(inks[i].height(), page.height());
        const std::uint8_t v = inks[i].sample(x, y, 0);
        // Black ink on white, nothing between: a dot is inked or not.
        ASSERT_TRUE(v == 0 || v == 255) << names[i] << " " << x << "," << y;
        ASSERT_EQ(inks[i].sample(x, y, 1), v);
        ASSERT_EQ(inks[i].sample(x, y, 2), v);
        if (v == 0) {
          any = true;
          ++dots_of[i];
        }
      }
      // This holds both ways: a plane dot where the page is white fails, and so does a coloured
      // page dot that no plane has.
      ASSERT_EQ(any, !white_at(page, x, y)) << x << "," << y;
      // Adds 0 or 1 for each page dot. A dot with both cyan and black ink adds one here but one to
      // each of two entries in dots_of.
      inked += any;
    }
  // A blank page with blank planes would pass the whole loop above, so ink must be seen, and below
  // in each plane.
  EXPECT_GT(inked, 0);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_GT(dots_of[i], 0) << names[i];
}

TEST_F(SeparationPlanes, WithoutTheFlagAJobWritesNoPlanesAndTheSamePage) {
  // Both runs are job 1 in the same directory; the second must leave the first one's page in place
  // for the comparison below.
  const host::JobReport with = run(true);
  const host::JobReport without = run(false);
  ASSERT_EQ(without.files.size(), 1u);
  ASSERT_EQ(without.plane_files.size(), 1u);
  // The page keeps its entry in plane_files, only empty, so the index still matches files.
  EXPECT_TRUE(without.plane_files[0].empty());
  EXPECT_EQ(slurp(without.files[0]), slurp(with.files[0]));
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(out_)) written.insert(entry.path().filename().string());
  EXPECT_EQ(written.size(), 2u + 4u);  // two pages, the planes of the first
}

TEST_F(SeparationPlanes, TheTrayServesThePlanesByIndexAndRefusesOthers) {
  const host::JobReport report = run(true);
  ASSERT_EQ(report.plane_files.size(), 1u);
  ASSERT_EQ(report.plane_files[0].size(), 4u);
  host::tray::Tray tray(out_.string());
  tray.add_job(report);
  const int port = tray.start("127.0.0.1", 0);
  for (std::size_t i = 0; i < 4; ++i) {
    // Planes are numbered from 1 in the address: entry 0 of the report is planes/1.png.
    const Reply plane = request(port, "GET", "/jobs/1/pages/1/planes/" + std::to_string(i + 1) + ".png");
    EXPECT_EQ(plane.status, 200) << i;
    EXPECT_NE(plane.head.find("image/png"), std::string::npos);
    EXPECT_EQ(plane.body, slurp(report.plane_files[0][i].second)) << i;
  }
  // Just outside the valid ranges on both sides (planes 0 and 5 of 4, pages 0 and 2 of 1), a job
  // never added, an encoded climb out of the directory, and an ink's name in place of its number.
  for (const char* unknown : {"/jobs/1/pages/1/planes/0.png", "/jobs/1/pages/1/planes/5.png", "/jobs/1/pages/2/planes/1.png",
                              "/jobs/1/pages/0/planes/1.png", "/jobs/2/pages/1/planes/1.png",
                              "/jobs/1/pages/1/planes/..%2f..%2fsecret.png", "/jobs/1/pages/1/planes/black.png"})
    EXPECT_EQ(request(port, "GET", unknown).status, 404) << unknown;
  // The page's card names its planes in index order, for the viewer's buttons.
  EXPECT_NE(request(port, "GET", "/").body.find(R"(data-planes="yellow magenta cyan black")"), std::string::npos);
  tray.stop();
}

}  // namespace
