// The job as the host runs it: Esc abandons it and EndJob still completes the printer's state;
// the sample depth the host sends.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "host/choices.h"
#include "host/description.h"
#include "host/geometry.h"
#include "host/job.h"
#include "host/module_session.h"
#include "platform/keyboard.h"
#include "samples/chart.h"

namespace {

// At `line`, presses Esc on the machine's keyboard, as the terminal does; when `host_stops`, the
// host also sees the request, as it does for Esc and Ctrl-C from the terminal.
class EscAfter final : public host::JobObserver {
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
  const host::JobGeometry geometry{{200, 301}, {0, 0}, 8};  // 301 lines: the groups of four do not come out even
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
