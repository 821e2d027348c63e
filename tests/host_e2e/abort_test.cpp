// An abort that arrives in the middle of a line, for every module built and every colour mode it
// offers: while the printer keeps up, the job ends before the next line and EndJob's bytes follow
// a complete command, so the virtual printer reads a well-formed stream; while the printer is
// stuck, the module sees the Esc at once and the job still ends.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_core/module_library.h"
#include "e2e_support.h"
#include "host/job/card_session.h"
#include "host/job/choices.h"
#include "host/job/description.h"
#include "host/job/geometry.h"
#include "host/job/job.h"
#include "host/job/module_session.h"
#include "platform/scripted_printer.h"
#include "printers/registry.h"
#include "samples/chart.h"

namespace {

// The printer of the job: every byte into the virtual printer; once armed, the abort request
// comes `delay` bytes later, in the middle of whatever command is being sent then. When `stick`,
// the printer turns busy at that moment for longer than any channel waits before it looks at the
// keyboard.
class AbortingPrinter final : public platform::PrinterDevice {
 public:
  AbortingPrinter(platform::ByteSink& sink, std::atomic<bool>& request, bool stick)
      : inner_(sink), request_(request), stick_(stick) {}
  void arm(int delay) { countdown_ = delay; }
  std::uint8_t status_lines() override { return inner_.status_lines(); }
  void strobe(std::uint8_t byte) override {
    inner_.strobe(byte);
    ++sent_;
    if (countdown_ > 0 && --countdown_ == 0) {
      request_.store(true);
      if (stick_) inner_.busy_for(200000);
    }
  }
  void flush() override { inner_.flush(); }
  std::size_t sent() const { return sent_; }

 private:
  std::size_t sent_ = 0;
  platform::ScriptedPrinter inner_;
  std::atomic<bool>& request_;
  bool stick_;
  int countdown_ = 0;
};

// Arms the printer when the job reaches `pass` and `line`; stops the job when the request is
// there, as printhost does for Esc, Ctrl-C and SIGTERM.
class AbortAt final : public driver::JobEvents {
 public:
  AbortAt(AbortingPrinter& printer, std::atomic<bool>& request, int pass, int line)
      : printer_(printer), request_(request), pass_(pass), line_(line) {}
  void pass_started(int pass, int) override {
    pass_now_ = pass;
    if (pass == pass_ && line_ == 0) printer_.arm(3);
  }
  void line_sent(int line, int) override {
    if (pass_now_ == pass_ && line + 1 == line_) printer_.arm(3);
  }
  bool stop_requested() override { return request_.exchange(false); }

 private:
  AbortingPrinter& printer_;
  std::atomic<bool>& request_;
  int pass_, line_;
  int pass_now_ = -1;
};

std::vector<std::string> modules_built() {
  std::vector<std::string> names;
  for (const auto& file : driver::list_module_files({MODULE_DIR})) names.push_back(file.stem().string());
  return names;
}

bool counts_its_lines(const std::string& module) {
  return module == "drv_sep300_ascii" || module == "drv_sep203_word" || module == "drv_contone_fs" || module == "drv_contone_pcl";
}

// Modules whose raster goes out with no keyboard check while a line is sent (port bursts, guarded
// sends) meet an Esc only between lines, stuck printer or not.
bool sees_esc_inside_a_line(const std::string& module) {
  return module != "drv_contone_fs" && module != "drv_contone_pcl" && module != "drv_tek4693";
}

// A module that sends its raster in bands sends nothing for most lines: the request comes while
// the line that closes the band goes out. Source lines of this test's picture (printed at twice
// its size) per band.
int lines_per_band(const std::string& module) { return module == "drv_dotmatrix" ? 4 : 1; }

struct AbortPoint {
  bool last_pass;
  int line;
};
// The request comes during line `line` and the job ends before the next one.
constexpr AbortPoint kAbortPoints[] = {{false, 0}, {false, 7}, {true, 1}, {true, 22}};
constexpr int kPictureWidth = 48, kPictureHeight = 24;

class EveryModuleAbort : public testing::TestWithParam<std::string> {
 protected:
  // Runs a job on colour mode `color` with the abort at `point`; false when the module does not
  // print (it refuses BeginJob).
  bool run(int color, AbortPoint point, bool stick) {
    SCOPED_TRACE("colour mode " + std::to_string(color) + ", " + (point.last_pass ? "last" : "first") +
                 " pass, line " + std::to_string(point.line) + (stick ? ", printer stuck" : ", printer ready"));
    host::ModuleSession session(GetParam());
    host::Description description = host::describe_module(session);
    host::JobOptions options;
    if (description.color_options.count > 0 && description.color_options.use == host::GroupUse::offered)
      options.color = std::to_string(color);
    options.size = host::Size{2 * kPictureWidth, 2 * kPictureHeight};
    host::apply_choices(session, description, options);
    const host::Picture picture = chart::make_chart(kPictureWidth, kPictureHeight);
    const driver::JobGeometry geometry =
        host::job_geometry(*options.size, host::output_position(description, options, *options.size));
    const int passes = host::probe_pass_count(session, description, {kPictureWidth, kPictureHeight}, geometry);
    auto virtual_printer = printers::make_virtual_printer(
        GetParam(), {description.page_width, description.page_height, description.x_resolution, description.y_resolution, passes});
    if (!virtual_printer || !description.line_buffer) return false;

    std::atomic<bool> request{false};
    platform::Machine& machine = session.machine();
    machine.keyboard.set_esc_request(&request, [&machine] { return host::printer_stuck(machine); });
    AbortingPrinter printer(*virtual_printer, request, stick);
    session.attach_printer(&printer);
    AbortAt abort(printer, request, point.last_pass ? passes - 1 : 0, point.line);
    const host::JobResult result = host::run_job(session, description, picture, geometry, &abort);
    printer.flush();
    session.attach_printer(nullptr);
    machine.keyboard.set_esc_request(nullptr);
    if (result.failed_call == driver::DriverFunction::BeginJob) return false;

    // The line during which the printer gets the first bytes after the request was armed.
    const int band = lines_per_band(GetParam());
    const int sending = point.line / band * band + band - 1;
    if (!(stick && sees_esc_inside_a_line(GetParam())) && point.last_pass && sending == kPictureHeight - 1) {
      // The request comes while the last line goes out: the job is done before it is looked at.
      EXPECT_TRUE(result.completed);
      return true;
    }
    EXPECT_FALSE(result.completed);
    EXPECT_FALSE(result.end_job_failed) << "EndJob did not complete";
    EXPECT_EQ(machine.keyboard.pending(), 0u) << "an Esc was left for the next job";
    // A module that sends its page header at NextPass meets an abort armed at the start of a
    // pass there, before its first line.
    const bool in_next_pass = point.line == 0 && result.line == 0;
    if (stick && sees_esc_inside_a_line(GetParam())) {
      EXPECT_FALSE(result.stopped) << "the module should have seen the Esc while its printer was stuck";
      if (!(point.line == 0 && result.failed_call == driver::DriverFunction::NextPass)) {
        EXPECT_EQ(result.failed_call, driver::DriverFunction::PutLine);
      }
    } else {
      EXPECT_TRUE(result.stopped) << "the module saw the Esc in the middle of a line";
      if (!in_next_pass) {
        EXPECT_EQ(result.line, sending + 1);
      }
      virtual_printer->finish();
      // A printer told in the page header how many lines come cannot take an early end of page:
      // it reads everything up to the end of the stream and then misses the rest of its lines.
      const auto& error = virtual_printer->error();
      if (error && counts_its_lines(GetParam()))
        EXPECT_EQ(error->offset, printer.sent()) << printers::describe(*error);
      else
        EXPECT_FALSE(error) << printers::describe(*error);
    }
    return true;
  }
};

TEST_P(EveryModuleAbort, EndsBetweenLinesUnlessThePrinterIsStuck) {
  // Its printer is on the interface card, not on LPT1: card_path_test.cpp stops its jobs.
  if (host::prints_through_card(GetParam())) GTEST_SKIP() << GetParam() << " prints through the interface card";
  host::ModuleSession session(GetParam());
  const host::Description description = host::describe_module(session);
  const int colours = std::max(1, description.color_options.count);
  int printed = 0;
  for (int color = 0; color < colours; ++color)
    for (const AbortPoint& point : kAbortPoints)
      for (bool stick : {false, true}) printed += run(color, point, stick);
  if (printed == 0) GTEST_SKIP() << GetParam() << " prints nothing";
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryModuleAbort, testing::ValuesIn(modules_built()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

}  // namespace
