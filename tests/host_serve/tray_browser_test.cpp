// The tray page in a headless Chromium (Debian's, found on the PATH) driven over its DevTools
// protocol by a small node script: a job that ends while the page is open appears without a
// reload, newest first, its thumbnail decodes with the paper's proportions, and the page viewer
// shows it at the paper's size and zoomed, without smoothing the dots, with buttons that show each
// ink of the page alone. Skipped, with
// the reason, when chromium or node is not there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "host/serve/tray/tray.h"
#include "tray_support.h"

namespace {

using namespace tray_test;

bool on_path(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

TEST(TrayBrowser, ANewJobAppearsWithoutReloadAndItsThumbnailDecodes) {
  if (!on_path("chromium")) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
  if (!on_path("node")) GTEST_SKIP() << "node is not installed";
  // Node 22 has WebSocket as it is; 20.10 and later behind a flag.
  const auto has_websocket = [](const std::string& flags) {
    return std::system(("node " + flags + " -e 'process.exit(typeof WebSocket === \"function\" ? 0 : 1)' >/dev/null 2>&1").c_str()) == 0;
  };
  const std::string node_flags = has_websocket("") ? "" : "--experimental-websocket";
  if (!has_websocket(node_flags)) GTEST_SKIP() << "this node has no WebSocket (node 20.10 or later has it)";
  const fs::path dir = make_temp_dir("tray_browser");
  ASSERT_FALSE(dir.empty());
  fs::create_directories(dir / "out");
  fs::create_directories(dir / "profile");
  write_page(dir / "out" / "one.png", 240, 144, 120, 72);
  write_page(dir / "out" / "two.png", 960, 720, 120, 72);  // 8 x 10 inches

  // Job 2's stream, kept beside its page: a dot-matrix page, for the command trace beside it.
  const fs::path stream = dir / "out" / "two.prn";
  ASSERT_EQ(std::system(("PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM " print drv_dotmatrix " SAMPLES_DIR
                         "/chart.png --size 300x200 -q -o '" + stream.string() + "'").c_str()),
            0);
  host::JobReport second = report(2, "drv_dotmatrix", "127.0.0.1:40002", {(dir / "out" / "two.png").string()});
  second.stream_file = stream.string();
  second.setup = {960, 720, 120, 72};
  // Its inks alone, as serve writes them beside the page: a grid of each one's dots.
  for (const char* ink : {"cyan", "black"}) write_page(dir / "out" / (std::string("two-plane-") + ink + ".png"), 960, 720, 120, 72);
  second.plane_files = {{{"cyan", (dir / "out" / "two-plane-cyan.png").string()},
                         {"black", (dir / "out" / "two-plane-black.png").string()}}};

  host::tray::Tray tray((dir / "out").string());
  tray.add_job(report(1, "drv_dotmatrix", "127.0.0.1:40001", {(dir / "out" / "one.png").string()}));
  const int port = tray.start("127.0.0.1", 0);

  const std::string command = "node " + node_flags + " '" TRAY_BROWSER_SCRIPT "' chromium http://127.0.0.1:" +
                              std::to_string(port) + "/ 2 '" + (dir / "profile").string() + "'" +
                              (::geteuid() == 0 ? " --no-sandbox" : "") + " 2>&1";
  FILE* script = ::popen(command.c_str(), "r");
  ASSERT_NE(script, nullptr);
  std::string last;
  char line[65536];
  while (std::fgets(line, sizeof line, script)) {
    last = line;
    if (last == "ready\n") tray.add_job(second);
  }
  ::pclose(script);
  tray.stop();
  // What the browser's helpers still write in the profile as they go is let be a moment.
  std::error_code error;
  for (int tries = 0; tries < 50 && (fs::remove_all(dir, error), error); ++tries) ::usleep(100000);

  const auto outcome = nlohmann::json::parse(last, nullptr, false);
  ASSERT_FALSE(outcome.is_discarded()) << last;
  ASSERT_TRUE(outcome["ok"].get<bool>()) << outcome.dump();
  EXPECT_EQ(outcome["before"], 1);
  EXPECT_EQ(outcome["after"], 2);
  EXPECT_FALSE(outcome["reloaded"].get<bool>());
  EXPECT_EQ(outcome["order"], nlohmann::json::array({2, 1}));
  EXPECT_EQ(outcome["thumbnail"]["width"], 960);
  EXPECT_EQ(outcome["thumbnail"]["height"], 720);
  EXPECT_EQ(outcome["thumbnail"]["ratio"], "8 / 10");
  // 960 x 720 dots at 120 x 72 dpi: 8 x 10 inches, 768 x 960 CSS pixels at the paper's size.
  const auto& viewer = outcome["viewer"];
  EXPECT_TRUE(viewer["open"].get<bool>()) << viewer.dump();
  EXPECT_EQ(viewer["paper"], nlohmann::json::array({768, 960})) << viewer.dump();
  EXPECT_NEAR(viewer["zoomed"][0].get<double>() / viewer["zoomed"][1].get<double>(), 0.8, 1e-6) << viewer.dump();
  EXPECT_GT(viewer["zoomed"][0].get<double>(), 768) << viewer.dump();
  EXPECT_EQ(viewer["rendering"], "pixelated") << viewer.dump();
  // The command trace beside the page: a command that drew rows marks them on the page, and a
  // row picked on the page picks the commands that drew it.
  const auto& trace = outcome["trace"];
  EXPECT_GT(trace["commands"].get<int>(), 1) << trace.dump();
  EXPECT_TRUE(trace["marked"].get<bool>()) << trace.dump();
  EXPECT_GT(trace["mark_height"].get<double>(), 0) << trace.dump();
  EXPECT_GE(trace["picked_by_row"].get<int>(), 1) << trace.dump();
  // The inks one at a time: "all inks" and a button for each plane; a plane's button shows that
  // plane's PNG, which decodes, and "all inks" the page again.
  const auto& inks = outcome["inks"];
  EXPECT_EQ(inks["buttons"], nlohmann::json::array({"all inks", "cyan", "black"})) << inks.dump();
  EXPECT_FALSE(inks["hidden"].get<bool>()) << inks.dump();
  const std::string page_src = inks["page"].get<std::string>();
  EXPECT_TRUE(page_src.ends_with("/jobs/2/pages/1.png")) << inks.dump();
  EXPECT_TRUE(inks["plane"].get<std::string>().ends_with("/jobs/2/pages/1/planes/2.png")) << inks.dump();
  EXPECT_EQ(inks["decoded"], "960x720") << inks.dump();
  EXPECT_EQ(inks["pressed"], "true") << inks.dump();
  EXPECT_EQ(inks["back"], page_src) << inks.dump();
}

}  // namespace
