// The job as the host runs it: Esc abandons it and EndJob still completes the printer's state;
// the sample depth the host sends.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "host/job/choices.h"
#include "host/job/description.h"
#include "host/job/geometry.h"
#include "host/job/job.h"
#include "host/job/module_session.h"
#include "host/job/printer_trouble.h"
#include "platform/keyboard.h"
#include "printers/registry.h"
#include "samples/chart.h"

namespace {

// At `line`, presses Esc on the machine's keyboard, as the terminal does; when `host_stops`, the
// host also sees the request, as it does for Esc and Ctrl-C from the terminal.
class EscAfter final : public driver::JobEvents {
 public:
  EscAfter(platform::Keyboard& keyboard, int line, bool host_stops) : keyboard_(keyboard), line_(line), host_stops_(host_stops) {}
  void line_sent(int line, int) override {
    if (line == line_) {
      keyboard_.press(platform::kEsc);
      pressed_ = true;
    }
  }
  bool stop_requested() override { return host_stops_ && pressed_; }

 private:
  platform::Keyboard& keyboard_;
  int line_;
  bool host_stops_;
  bool pressed_ = false;
};

struct AbortCase {
  const char* module;
  const char* color;
  bool host_stops;  // false: only the module sees the Esc
};

void PrintTo(const AbortCase& c, std::ostream* out) { *out << c.module << (c.host_stops ? ", host stops" : ", module stops"); }

class JobAbort : public testing::TestWithParam<AbortCase> {};

// Whoever notices the Esc first, the job stops after line 9 and EndJob still ends the page: the
// printer is left holding nothing.
TEST_P(JobAbort, StopsAtTheEscAndEndJobStillClosesThePage) {
  const AbortCase& c = GetParam();
  if (!e2e::module_built(c.module)) GTEST_SKIP() << c.module << " is not built";
  host::ModuleSession session(c.module);
  host::Description description = host::describe_module(session);
  host::JobOptions options;
  options.color = c.color;
  host::apply_choices(session, description, options);
  const host::Picture picture = chart::make_chart(200, 300);
  const driver::JobGeometry geometry = host::job_geometry({200, 301}, {0, 0});  // 301 lines: the groups of four do not come out even
  const int passes = host::probe_pass_count(session, description, {200, 300}, geometry);
  auto printer = printers::make_virtual_printer(c.module, {description.page_width, description.page_height,
                                                           description.x_resolution, description.y_resolution, passes});
  session.set_printer_sink(printer.get());
  EscAfter esc(session.machine().keyboard, 9, c.host_stops);
  const host::JobResult result = host::run_job(session, description, picture, geometry, &esc);
  session.flush_printer();

  EXPECT_FALSE(result.completed);
  EXPECT_EQ(result.failed_call, driver::DriverFunction::PutLine);
  EXPECT_EQ(result.line, 10);
  EXPECT_EQ(result.stopped, c.host_stops);
  EXPECT_FALSE(result.end_job_failed) << "the Esc also cut EndJob short";
  EXPECT_EQ(session.machine().keyboard.pending(), 0u);
  printer->finish();
  EXPECT_FALSE(printer->error()) << printer->error()->message;
}

INSTANTIATE_TEST_SUITE_P(Modules, JobAbort,
                         testing::Values(AbortCase{"drv_jx730", "full", false}, AbortCase{"drv_jx730", "full", true},
                                         AbortCase{"drv_sep300_4paper", "4 color", true}),
                         [](const testing::TestParamInfo<AbortCase>& param_info) {
                           return std::string(param_info.param.module) + (param_info.param.host_stops ? "_host_stops" : "_module_stops");
                         });

TEST(Job, FewerBitsKeepTheTones) {
  if (!e2e::module_built("drv_jx730")) GTEST_SKIP() << "drv_jx730 is not built";
  const host::Picture picture = chart::make_chart(chart::bundled_width, chart::bundled_height);
  for (int bits : {1, 4, 8}) {
    host::JobOptions options;
    options.color = "black and";
    options.bits = bits;
    const e2e::PrintedPage printed = e2e::print_through("drv_jx730", picture, options);
    const chart::PixelRect frame = e2e::dark_extent(printed.page);
    auto ink_of = [&](int step) {
      return e2e::mean_over(printed.page, chart::to_pixels(chart::middle(chart::grey_patch(step)), printed.output.width,
                                                           printed.output.height, frame.left, frame.top))
          .ink();
    };
    // White stays white and black stays black at every depth; 1 bit splits the ramp at its middle.
    EXPECT_LT(ink_of(0), 8) << bits << " bits";
    EXPECT_GT(ink_of(chart::grey_steps - 1), 247) << bits << " bits";
    if (bits == 1) {
      EXPECT_LT(ink_of(4), 8);
      EXPECT_GT(ink_of(6), 247);
    } else {
      EXPECT_NEAR(ink_of(5), 127, bits == 4 ? 20 : 10) << bits << " bits";
    }
  }
}

}  // namespace

namespace {

// Takes bytes like a ready printer until `after` of them have come, then shows `condition` for
// good: a printer that runs out of paper, goes off line, fails or jams in the middle of a job.
class TroubleAfter final : public platform::PrinterDevice {
 public:
  TroubleAfter(std::uint64_t after, platform::PrinterCondition condition) : after_(after), lines_(condition.status_lines()) {}
  std::uint8_t status_lines() override {
    return received_ < after_ ? platform::PrinterCondition::ready().status_lines() : lines_;
  }
  void strobe(std::uint8_t) override { ++received_; }
  std::uint64_t received() const { return received_; }

 private:
  std::uint64_t after_;
  std::uint8_t lines_;
  std::uint64_t received_ = 0;
};

struct TroubleCase {
  const char* name;
  const char* module;
  platform::PrinterCondition condition;
  const char* says;
};

void PrintTo(const TroubleCase& c, std::ostream* out) { *out << c.name; }

class PrinterTrouble : public testing::TestWithParam<TroubleCase> {};

// The job ends with the module's 0 instead of hanging, and the host can name what the printer shows.
TEST_P(PrinterTrouble, EndsTheJobAndTheHostSaysWhy) {
  const TroubleCase& c = GetParam();
  if (!e2e::module_built(c.module)) GTEST_SKIP() << c.module << " is not built";
  host::ModuleSession session(c.module);
  host::Description description = host::describe_module(session);
  TroubleAfter printer(5000, c.condition);
  session.attach_printer(&printer);
  const host::Picture picture = chart::make_chart(100, 80);
  const host::JobResult result = host::run_job(session, description, picture, host::job_geometry({200, 160}, {driver::position_default, driver::position_default}));
  EXPECT_FALSE(result.completed);
  EXPECT_GE(printer.received(), 5000u);
  EXPECT_EQ(host::printer_trouble(session).value_or("ready"), c.says);
  session.attach_printer(nullptr);
}

// Paper out as a printer shows it: the paper-end line up, the error line down, busy.
constexpr platform::PrinterCondition kPaperOut{.busy = true, .paper_out = true, .error = true};
constexpr platform::PrinterCondition kOffLine{.busy = true, .selected = false};
constexpr platform::PrinterCondition kJammed{.busy = true};

INSTANTIATE_TEST_SUITE_P(
    Modules, PrinterTrouble,
    testing::Values(TroubleCase{"contone_fs_paper_out", "drv_contone_fs", kPaperOut, "is out of paper"},
                    TroubleCase{"contone_pcl_off_line", "drv_contone_pcl", kOffLine, "is off line"},
                    TroubleCase{"contone_pcl_stays_busy", "drv_contone_pcl", kJammed, "stayed busy"},
                    TroubleCase{"tek4693_paper_out", "drv_tek4693", platform::PrinterCondition::out_of_paper(), "is out of paper"},
                    TroubleCase{"tek4693_off_line", "drv_tek4693", platform::PrinterCondition::off_line(), "is off line"},
                    TroubleCase{"tek4693_error", "drv_tek4693", platform::PrinterCondition::io_error(), "reports an error"},
                    TroubleCase{"tek4693_stays_busy", "drv_tek4693", kJammed, "stayed busy"}),
    [](const testing::TestParamInfo<TroubleCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
