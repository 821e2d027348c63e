// The print job every front end runs: into any byte sink it gives what `printhost print` gives,
// a job run again (a copy) gives the same bytes, and a source that fails halfway ends the job
// through EndJob with one line saying why and no output kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver_core/held_lines.h"
#include "e2e_support.h"
#include "host/host_error.h"
#include "host/job/choices.h"
#include "host/job/description.h"
#include "host/job/module_session.h"
#include "host/job/print_job.h"
#include "host/output/stream_output.h"
#include "host/picture/pnm_writer.h"
#include "platform/byte_sink.h"
#include "samples/chart.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;

// The lines of a picture, until `fail_at`, where the source can give no more.
class FailingLines final : public driver::SourceLines {
 public:
  // Keeps a reference to the picture and copies nothing, so the picture must outlive this source.
  FailingLines(const host::Picture& picture, int fail_at) : picture_(picture), fail_at_(fail_at) {}
  int width() const override { return picture_.width(); }
  int height() const override { return picture_.height(); }
  const std::uint8_t* line(int y) override { return y < fail_at_ ? picture_.line(y) : nullptr; }

 private:
  const host::Picture& picture_;
  int fail_at_;
};

class PrintJobTest : public testing::TestWithParam<std::string> {
 protected:
  // A skip here keeps the test body from running and leaves `scratch_` empty, so no directory is
  // made for a module that is not built.
  void SetUp() override {
    if (!e2e::module_built(GetParam())) GTEST_SKIP() << GetParam() << " is not built";
    scratch_.emplace("print_job");
    dir_ = scratch_->path();
  }
  // Runs after a skipped SetUp too; resetting an empty optional does nothing.
  void TearDown() override { scratch_.reset(); }
  std::optional<test_support::ScratchDir> scratch_;
  fs::path dir_;
};

TEST_P(PrintJobTest, AnySinkGetsWhatPrinthostPrintWritesAndACopyGetsItAgain) {
  const host::Picture picture = chart::make_chart(240, 180);
  const fs::path ppm = dir_ / "chart.ppm", expected = dir_ / "chart.prn";
  {
    // The inner block closes the stream, so the whole picture is on disk before the command below
    // reads it.
    std::ofstream out(ppm, std::ios::binary);
    host::write_ppm(out, picture);
  }
  ASSERT_EQ(e2e::run_quietly("PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM " print " + GetParam() + " " +
                             ppm.string() + " -q -o " + expected.string()),
            0);
  const std::string printed = slurp(expected);
  // Guards the comparison below, which two empty outputs would also pass.
  ASSERT_GT(printed.size(), 100u);

  host::ModuleSession session(GetParam());
  host::Description description = host::describe_module(session);
  host::JobOptions options;
  options.quiet = true;
  // The choices go in before the job is built, since the job takes the session, description and
  // options together.
  host::apply_choices(session, description, options);
  host::PrintJob job(session, description, options, {picture.width(), picture.height()});
  ASSERT_EQ(job.source_size().width, picture.width()) << "the chart needs no fitting";
  driver::HeldLines lines({picture.line(0), picture.line_size() * static_cast<std::size_t>(picture.height())}, picture.width(),
                          picture.height());
  // The same job and lines serve all three passes, while each pass gets a new sink and stream, so
  // its bytes and count start from zero.
  for (int copy = 1; copy <= 3; ++copy) {
    platform::CaptureSink sink;
    host::SinkStream stream(sink, "the capture");
    job.run(lines, stream);
    EXPECT_EQ(stream.written(), sink.bytes.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not dump the binary streams into the
    // log.
    EXPECT_TRUE(std::string(sink.bytes.begin(), sink.bytes.end()) == printed) << "copy " << copy;
  }
}

TEST_P(PrintJobTest, ASourceThatFailsHalfwayEndsTheJobWithOneLineAndNoFile) {
  const host::Picture picture = chart::make_chart(240, 180);
  host::ModuleSession session(GetParam());
  host::Description description = host::describe_module(session);
  host::JobOptions options;
  options.quiet = true;
  host::apply_choices(session, description, options);
  host::PrintJob job(session, description, options, {picture.width(), picture.height()});

  platform::CaptureSink sink;
  host::SinkStream captured(sink, "the capture");
  FailingLines lines(picture, 50);
  try {
    job.run(lines, captured);
    FAIL() << "the job completed";
  } catch (const host::HostError& error) {
    EXPECT_EQ(std::string(error.what()), "the picture could not give line 51");
  }
  EXPECT_FALSE(sink.bytes.empty()) << "the module's EndJob bytes";

  const fs::path file = dir_ / "partial.prn";
  host::StreamOutput out(file.string());
  host::OutputStream stream(out);
  // The job that has just failed is run again, this time into a file.
  EXPECT_THROW(job.run(lines, stream), host::HostError);
  // Checked while `out` and `stream` are still alive, so the file's absence does not depend on
  // their destructors.
  EXPECT_FALSE(fs::exists(file)) << "a failed job keeps no file";
}

INSTANTIATE_TEST_SUITE_P(Modules, PrintJobTest, testing::Values("drv_jx730", "drv_sep300_4paper", "drv_band4g"));

}  // namespace
