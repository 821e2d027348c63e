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

// Presses Esc on the machine's keyboard once `line` has been sent.
class EscAfter final : public host::JobObserver {
 public:
  EscAfter(platform::Keyboard& keyboard, int line) : keyboard_(keyboard), line_(line) {}
  void line_sent(int line, int) override {
    if (line == line_) keyboard_.press(platform::kEsc);
  }

 private:
  platform::Keyboard& keyboard_;
  int line_;
};

TEST(Job, EscStopsTheJobAndEndJobStillClosesThePage) {
  if (!e2e::module_built("drv_jx730")) GTEST_SKIP() << "drv_jx730 is not built";
  host::ModuleSession session("drv_jx730");
  host::Description description = host::describe_module(session);
  const host::Picture picture = chart::make_chart(200, 300);
  const host::JobGeometry geometry{{200, 301}, {0, 0}, 8};  // 301 lines: the groups of four do not come out even
  auto printer = printers::make_virtual_printer("drv_jx730", {description.page_width, description.page_height,
                                                              description.x_resolution, description.y_resolution, 1});
  session.set_printer_sink(printer.get());
  EscAfter esc(session.machine().keyboard, 9);
  const host::JobResult result = host::run_job(session, description, picture, geometry, &esc);
  session.flush_printer();

  EXPECT_FALSE(result.completed);
  EXPECT_EQ(result.failed_call, driver::DriverFunction::PutLine);
  EXPECT_EQ(result.line, 10);
  EXPECT_FALSE(result.end_job_failed);
  printer->finish();
  // A stream cut inside a group of lines would leave the printer holding them; EndJob sent the
  // group advance that ends it.
  EXPECT_FALSE(printer->error()) << printer->error()->message;
}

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
