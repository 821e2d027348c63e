// The interface-card path as a user meets it: orvcfg answered from a pipe, printhost printing
// through drv_orvane with orvport resident, and the stream previewed; a missing or unusable
// configuration refused before any output; and, in process, a card that never finishes a
// transfer and a block orvport could not start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e_support.h"
#include "host/job/card_session.h"
#include "host/job/choices.h"
#include "host/job/description.h"
#include "host/job/geometry.h"
#include "host/job/job.h"
#include "host/picture/read_picture.h"
#include "platform/byte_sink.h"
#include "printers/registry.h"
#include "samples/chart.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// What one shell command left behind. A status of -1 means the command did not exit normally, or
// was never run, so it cannot be mistaken for a real exit code, which is 0 to 255.
struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the built programs as separate processes against a scratch drive C. Each test gets its own
// directory, so a configuration written by one test is never seen by another.
class CardPath : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once and the test body does not run. scratch_ is then still
    // empty when TearDown resets it, which an empty optional allows.
    if (!e2e::module_built("drv_orvane")) GTEST_SKIP() << "drv_orvane is not built";
    scratch_.emplace("card_path");
    dir_ = scratch_->path();
    fs::create_directories(dir_ / "drive_c" / "orvane");
  }
  void TearDown() override { scratch_.reset(); }

  Outcome shell(const std::string& command) {
    const fs::path err = dir_ / "stderr";
    // The redirection is added at the very end, so in a pipeline it catches the stderr of the last
    // program only, and the status is that program's too. With configure() both belong to orvcfg,
    // not to printf.
    const int raw = std::system((command + " 2>" + err.string()).c_str());
    std::ifstream in(err);
    // The file is read in full before it is removed below, so the next command in the same test
    // starts with no old messages.
    Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
    fs::remove(err);
    return r;
  }
  Outcome printhost(const std::string& arguments) { return shell(std::string(PRINTHOST_PROGRAM) + " " + arguments + " >/dev/null"); }
  // The dialogue from a pipe: printer 1 (one key), base 2A8, interrupt 10, channel 5.
  void configure() {
    const Outcome r = shell("printf '12A8\\n10\\n5\\n' | " + std::string(ORVCFG_PROGRAM) + " --drive-c " + drive_c() + " >/dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    // The refusal test further down cuts this same file to 30 bytes, so the full length is pinned
    // here.
    ASSERT_EQ(fs::file_size(dir_ / "drive_c" / "orvane" / "orvtmp.dat"), 42u);
  }
  std::string drive_c() const { return (dir_ / "drive_c").string(); }
  std::string in_dir(const std::string& name) const { return (dir_ / name).string(); }

  const std::string chart = std::string(SAMPLES_DIR) + "/chart.png";
  std::optional<test_support::ScratchDir> scratch_;
  fs::path dir_;
};

// Pixels of `page` that are each of the three colour inks alone.
struct InkCount {
  long cyan = 0, magenta = 0, yellow = 0;
};
// Counts only fully saturated pixels. An ink takes out its own complement: cyan leaves red 0 and
// green and blue 255. White paper (255, 255, 255) and cyan printed over magenta (0, 0, 255) add to
// none of the three counts.
InkCount single_inks(const host::Picture& page) {
  InkCount n;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const int r = page.sample(x, y, 0), g = page.sample(x, y, 1), b = page.sample(x, y, 2);
      n.cyan += r == 0 && g == 255 && b == 255;
      n.magenta += r == 255 && g == 0 && b == 255;
      n.yellow += r == 255 && g == 255 && b == 0;
    }
  return n;
}

TEST_F(CardPath, ConfiguredFromAPipePrintsAndPreviewsThreeInks) {
  configure();
  const std::string stream = in_dir("chart.prn");
  const Outcome printed = printhost("print drv_orvane " + chart + " --drive-c " + drive_c() + " --color 3 -o " + stream);
  ASSERT_EQ(printed.status, 0) << printed.err;
  const Outcome previewed = printhost("preview " + stream + " --module drv_orvane -q -o " + in_dir("chart.png"));
  ASSERT_EQ(previewed.status, 0) << previewed.err;
  // With -q a preview that succeeds must leave stderr empty, so a warning fails the test even when
  // the exit status is 0.
  EXPECT_EQ(previewed.err, "");
  const host::Picture page = host::read_picture(in_dir("chart.png"));
  EXPECT_EQ(page.width(), 3200);
  EXPECT_EQ(page.height(), 4440);
  const InkCount inks = single_inks(page);
  EXPECT_GT(inks.cyan, 10000);
  EXPECT_GT(inks.magenta, 10000);
  EXPECT_GT(inks.yellow, 10000);
}

TEST_F(CardPath, PreviewTakesThePaperTheStreamWasPrintedOn) {
  configure();
  const std::string stream = in_dir("a.prn");
  // The paper is chosen in both commands. The expected width of 2432 differs from the 3200 that
  // the test above gets without --paper, so a preview that ignored the option would be noticed.
  ASSERT_EQ(printhost("print drv_orvane " + chart + " --drive-c " + drive_c() + " --paper 0 --size 600x400 -o " + stream).status, 0);
  const Outcome previewed = printhost("preview " + stream + " --module drv_orvane --paper 0 -q -o " + in_dir("a.png"));
  ASSERT_EQ(previewed.status, 0) << previewed.err;
  EXPECT_EQ(host::read_picture(in_dir("a.png")).width(), 2432);
}

TEST_F(CardPath, WithoutAConfigurationSaysToRunOrvcfgAndWritesNothing) {
  const Outcome r = printhost("print drv_orvane " + chart + " --drive-c " + drive_c() + " -o " + in_dir("out.prn"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("run orvcfg"), std::string::npos) << r.err;
  // Exactly one newline: the user gets a single line of explanation, not a chain of follow-up
  // errors.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(in_dir("out.prn")));
  EXPECT_EQ(printhost("describe drv_orvane").status, 0) << "describe needs no configuration";
}

TEST_F(CardPath, AConfigurationOrvportRefusesStopsThePrintWithWhatItSaid) {
  configure();
  // The configuration is made properly first and then shortened from 42 to 30 bytes, so its length
  // is the only thing wrong with it.
  fs::resize_file(dir_ / "drive_c" / "orvane" / "orvtmp.dat", 30);
  const Outcome r = printhost("print drv_orvane " + chart + " --drive-c " + drive_c() + " -o " + in_dir("out.prn"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("orvport did not install: ERROR...file orvtmp.dat is too short."), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(in_dir("out.prn")));
}

TEST_F(CardPath, TheCardsStreamCannotGoToAParallelPort) {
  configure();
  const Outcome r = printhost("print drv_orvane " + chart + " --drive-c " + drive_c() + " -o /dev/parport0");
  EXPECT_EQ(r.status, 2);
  // Status 2 is also what a missing configuration gives, so the text is checked to tell this
  // refusal from that one.
  EXPECT_NE(r.err.find("not a parallel port"), std::string::npos) << r.err;
}

// A job in process on the card, with the card scripted before it runs.
struct CardJob {
  // The card settings are the ones configure() types into orvcfg. The sink is given as the address
  // of a member, so a CardJob has to stay where it was built while its session is in use.
  CardJob() : session("drv_orvane", host::card_session_setup(e2e::card_drive_c(1, 0x2A8, 10, 5))) {
    description = host::describe_module(session);
    host::JobOptions options;
    options.color = "3";
    host::apply_choices(session, description, options);
    session.set_printer_sink(&received);
  }
  // Prints a 120 by 90 picture at 240 by 180, twice its size each way, from the origin. The flush
  // comes before the return so that callers can examine received straight away.
  host::JobResult run(driver::JobEvents* observer = nullptr) {
    const host::Picture picture = chart::make_chart(120, 90);
    const driver::JobGeometry geometry = host::job_geometry({240, 180}, {0, 0});
    const host::JobResult result = host::run_job(session, description, picture, geometry, observer);
    session.flush_printer();
    return result;
  }
  platform::cards::InterfaceCard& card() { return *session.machine().interface_card(); }

  host::ModuleSession session;
  host::Description description;
  platform::CaptureSink received;
};

TEST(CardJobFaults, ACardThatNeverFinishesATransferEndsTheJobWithAClearError) {
  if (!e2e::module_built("drv_orvane")) GTEST_SKIP() << "drv_orvane is not built";
  CardJob job;
  // Set after the session is built and before run(), so the fault meets the job and not the setup.
  job.card().block_end = platform::cards::BlockEnd::never_starts;
  const host::JobResult result = job.run();
  EXPECT_FALSE(result.completed);
  EXPECT_EQ(result.failed_call, driver::DriverFunction::PutLine);
  EXPECT_EQ(host::card_fault(job.session.machine()), "the interface card never finished a DMA transfer");
  EXPECT_EQ(job.received.bytes.back(), 0x04) << "the job still ended through EndJob";
}

TEST(CardJobFaults, ABlockOrvportCouldNotStartIsSentAgainAfterABell) {
  if (!e2e::module_built("drv_orvane")) GTEST_SKIP() << "drv_orvane is not built";
  // The reference stream: the same options and picture on an undisturbed card, in a session of its
  // own, so the two captures can be compared byte for byte.
  CardJob clean;
  ASSERT_TRUE(clean.run().completed);
  CardJob refused;
  // Ready for the page header's eight bytes, then busy for a whole ready wait: the first block
  // times out in orvport and is not started.
  refused.card().script_status(platform::cards::CardStatus::kReady, 8);
  refused.card().not_ready_for(300u * 0x10000u);
  // Drops whatever was written to the console before the job. The comparison below then means
  // exactly one bell, and so one refused block.
  refused.session.machine().console.text.clear();
  ASSERT_TRUE(refused.run().completed);
  EXPECT_EQ(refused.session.machine().console.text, "\a");
  EXPECT_EQ(refused.received.bytes, clean.received.bytes) << "no raster line lost";
  // A block that gets through on a later try must not be reported as a card fault, unlike the
  // transfer that never finishes in the test above.
  EXPECT_EQ(host::card_fault(refused.session.machine()), std::nullopt);
}

// Stops the job before line 40 of the second pass, as printhost does for Esc.
struct StopInSecondPass final : driver::JobEvents {
  void pass_started(int p, int) override { pass = p; }
  void line_sent(int line, int) override { next_line = line + 1; }
  bool stop_requested() override { return pass == 1 && next_line == 40; }
  int pass = 0, next_line = 0;
};

TEST(CardJobFaults, AJobStoppedBetweenLinesStillEndsAndReadsWhole) {
  if (!e2e::module_built("drv_orvane")) GTEST_SKIP() << "drv_orvane is not built";
  CardJob job;
  StopInSecondPass stop;
  const host::JobResult result = job.run(&stop);
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.end_job_failed);
  auto printer = printers::make_virtual_printer("drv_orvane", {job.description.page_width, job.description.page_height,
                                                               job.description.x_resolution, job.description.y_resolution});
  // The printer reads the captured stream only after the job is over. finish() then marks the end
  // of the input, so error() is asked about the complete stream.
  printer->write(job.received.bytes.data(), job.received.bytes.size());
  printer->finish();
  // The message dereferences error(), which is sound because gtest evaluates the streamed part
  // only when the expectation fails, that is, when there is an error to describe.
  EXPECT_FALSE(printer->error()) << printers::describe(*printer->error());
  EXPECT_EQ(job.received.bytes.back(), 0x04);
}

}  // namespace
