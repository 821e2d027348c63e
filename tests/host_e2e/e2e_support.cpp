#include "e2e_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <map>
#include <memory>
#include <vector>

#include "driver_core/module_library.h"
#include "host/job/card_session.h"
#include "host/job/choices.h"
#include "host/job/description.h"
#include "host/job/geometry.h"
#include "host/job/job.h"
#include "host/job/module_session.h"
#include "host/picture/resample.h"
#include "platform/cards/card_settings.h"
#include "printers/registry.h"
#include "tests/support/scratch_dir.h"

namespace e2e {
namespace {

// Every test process finds the modules of this build, and the programs it runs read their
// configuration (orvcfg's and printhost's default drive C:) from a home of the process's own,
// not from the user's.
const bool module_path_set = [] {
  setenv("PRINTHOST_MODULE_PATH", MODULE_DIR, 1);
  const std::filesystem::path home = test_support::process_folder().path() / "home";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  return true;
}();

}  // namespace

std::string card_drive_c(std::uint8_t printer, std::uint16_t base, std::uint8_t irq, std::uint8_t dma) {
  // One folder for each configuration, made on first use and removed when the process ends.
  static std::map<std::string, std::unique_ptr<test_support::ScratchDir>> made;
  const std::string key = std::to_string(printer) + "_" + std::to_string(base) + "_" + std::to_string(irq) + "_" +
                          std::to_string(dma);
  std::unique_ptr<test_support::ScratchDir>& folder = made[key];
  if (folder) return folder->string();
  folder = std::make_unique<test_support::ScratchDir>("card_drive_c_" + key);
  const std::filesystem::path dir = folder->path();
  std::filesystem::create_directories(dir / "orvane");
  const platform::cards::CardConfig c = platform::cards::dialogue_record(printer, base, irq, dma);
  std::ofstream(dir / "orvane" / "orvtmp.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(c.bytes().data()), platform::cards::CardConfig::kSize);
  return dir.string();
}

bool module_built(const std::string& module) {
  return module_path_set && std::filesystem::exists(std::string(MODULE_DIR) + "/" + module + ".so");
}

std::vector<std::string> printing_modules() {
  std::vector<std::string> names;
  const std::string_view all = DRIVER_MODULES;  // every module the build makes, comma-separated
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t comma = std::min(all.find(',', at), all.size());
    const std::string name(all.substr(at, comma - at));
    // A module prints when it has a line buffer to take the picture and a printer to read it.
    // Read from the file itself: the suites are made before the module path is set.
    const std::filesystem::path file = std::filesystem::path(MODULE_DIR) / (name + ".so");
    // The file test comes first, so a module that was not built is never loaded. The page of 100s
    // serves only to learn whether a printer exists for the name; nothing is printed on it.
    if (std::filesystem::exists(file) && driver::ModuleLibrary(file).image().line_buffer_samples > 0 &&
        printers::make_virtual_printer(name, {100, 100, 100, 100, 1}))
      names.push_back(name);
    at = comma + 1;
  }
  return names;
}

bool have_ghostscript() { return std::system("gs --version >/dev/null 2>&1") == 0; }

// Returns the status as std::system gives it, not the exit code: an exit with 2 arrives as 512 on
// Linux, so compare it only with 0.
int run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

PrintedPage print_through(const std::string& module, const host::Picture& picture, const host::JobOptions& options) {
  // A module on the interface card gets its card and orvport, as printhost gives them.
  const host::SessionSetup setup =
      host::prints_through_card(module) ? host::card_session_setup(card_drive_c(1, 0x2A8, 10, 5)) : host::SessionSetup{};
  host::ModuleSession session(module, setup);
  host::Description description = host::describe_module(session);
  host::apply_choices(session, description, options);
  PrintedPage printed;
  printed.output = host::output_size(description, options, {picture.width(), picture.height()});
  printed.position = host::output_position(description, options, printed.output);
  const driver::JobGeometry geometry = host::job_geometry(printed.output, printed.position, options.bits);
  // As printhost print does: a picture the module cannot take is fitted first.
  const host::FitPlan plan = host::plan_fit({picture.width(), picture.height()}, printed.output,
                                            description.line_buffer_samples, description.max_reduction);
  const host::Picture fitted = plan.resample ? host::resample(picture, plan.size.width, plan.size.height) : host::Picture();
  const host::Picture& sent = plan.resample ? fitted : picture;
  printed.pass_count = host::probe_pass_count(session, description, {sent.width(), sent.height()}, geometry);

  // The printer counts the passes in the stream, as preview does.
  auto printer = printers::make_virtual_printer(module, {description.page_width, description.page_height,
                                                         description.x_resolution, description.y_resolution});
  EXPECT_NE(printer, nullptr) << "no virtual printer for " << module;
  if (!printer) return printed;
  session.set_printer_sink(printer.get());
  const host::JobResult result = host::run_job(session, description, sent, geometry);
  session.flush_printer();
  EXPECT_TRUE(result.completed) << host::function_name(result.failed_call) << " returned 0";
  EXPECT_EQ(result.pass_count, printed.pass_count);
  printed.page = printer->finish();
  printed.error = printer->error();
  printed.warnings = printer->warnings();
  printed.description = description;
  return printed;
}

Mean mean_over(const printers::Page& page, const chart::PixelRect& area) {
  double sum[3] = {};
  long count = 0;
  // The area is cut to the page, and right and bottom are exclusive: columns -5 to 3 average
  // columns 0, 1 and 2. An area wholly outside counts no pixels and returns early, before the
  // division.
  for (int y = std::max(0, area.top); y < std::min(page.height, area.bottom); ++y)
    for (int x = std::max(0, area.left); x < std::min(page.width, area.right); ++x, ++count)
      for (int c = 0; c < 3; ++c) sum[c] += page.pixel(x, y)[c];
  if (count == 0) return {};
  return {sum[0] / count, sum[1] / count, sum[2] / count};
}

chart::PixelRect dark_extent(const printers::Page& page) {
  // Starts inside out, so the first dark pixel sets all four sides: one at 10,20 gives 10, 20, 11,
  // 21. A blank page comes back with right 0 and left at the page width.
  chart::PixelRect extent{page.width, page.height, 0, 0};
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const std::uint8_t* p = page.pixel(x, y);
      if (p[0] + p[1] + p[2] >= 3 * 64) continue;
      extent.left = std::min(extent.left, x);
      extent.top = std::min(extent.top, y);
      extent.right = std::max(extent.right, x + 1);
      extent.bottom = std::max(extent.bottom, y + 1);
    }
  return extent;
}

}  // namespace e2e
