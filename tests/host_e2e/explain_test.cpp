// explain lists the commands of a stream as the module's virtual printer reads them: for a stream
// of every module, the commands cover the stream byte for byte, the rows they mark are the rows
// the preview inks, and a damaged byte is named at its offset.
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "driver_core/module_library.h"
#include "host/job/card_session.h"
#include "host/job/job_options.h"
#include "host/job/page_output.h"
#include "host/picture/read_picture.h"
#include "printers/command_trace.h"

namespace {

using e2e::Cli;
using e2e::Outcome;
using e2e::slurp;
using nlohmann::json;

std::vector<std::string> modules_built() {
  std::vector<std::string> names;
  for (const auto& file : driver::list_module_files({MODULE_DIR})) names.push_back(file.stem().string());
  return names;
}

class Explain : public e2e::Cli, public testing::WithParamInterface<std::string> {
 protected:
  json explain_json(const std::string& stream, int expected_status) {
    const Outcome r = run("explain " + in_dir(stream) + " --module " + GetParam() + " --json");
    EXPECT_EQ(r.status, expected_status) << r.err;
    return json::parse(r.out);
  }
};

// Each command starts where the one before ended; the last ends at the stream's end.
void expect_covers(const json& trace, std::size_t size) {
  std::size_t end = 0;
  for (const auto& c : trace["commands"]) {
    ASSERT_EQ(c["offset"].get<std::size_t>(), end) << c.dump();
    ASSERT_GT(c["length"].get<std::size_t>(), 0u) << c.dump();
    end += c["length"].get<std::size_t>();
  }
  EXPECT_EQ(end, size);
}

TEST_P(Explain, CoversTheStreamAndMarksTheRowsThePreviewInks) {
  const std::string& module = GetParam();
  if (host::prints_through_card(module)) GTEST_SKIP() << module << " prints through the interface card";
  if (module == "drv_null") GTEST_SKIP() << "drv_null prints nothing";
  const Outcome printed = run("print " + module + " " + chart + " -q --size 60x40 -o " + in_dir("s.prn"));
  ASSERT_EQ(printed.status, 0) << printed.err;
  const Outcome previewed = run("preview " + in_dir("s.prn") + " --module " + module + " -q -o " + in_dir("s.png"));
  const std::string stream = slurp(in_dir("s.prn"));

  const json trace = explain_json("s.prn", 0);
  EXPECT_EQ(trace["module"], module);
  EXPECT_TRUE(trace["error"].is_null()) << trace["error"].dump();
  expect_covers(trace, stream.size());

  for (const auto& c : trace["commands"]) EXPECT_NE(c["what"], "not described") << c.dump();
  if (stream.empty()) return;
  ASSERT_EQ(previewed.status, 0) << previewed.err;
  const host::Picture page = host::read_picture(in_dir("s.png"));
  auto inked = [&](int y) {
    for (int x = 0; x < page.width(); ++x)
      for (int p = 0; p < 3; ++p)
        if (page.sample(x, y, p) != 0xFF) return true;
    return false;
  };
  std::vector<bool> marked(static_cast<std::size_t>(page.height()), false);
  bool spans_with_ink = false;
  for (const auto& c : trace["commands"]) {
    if (c["rows"].is_null()) continue;
    const int first = c["rows"][0], last = c["rows"][1];
    ASSERT_LE(first, last) << c.dump();
    ASSERT_GE(first, 0) << c.dump();
    ASSERT_LT(last, page.height()) << c.dump();
    for (int y = first; y <= last; ++y) {
      marked[static_cast<std::size_t>(y)] = true;
      spans_with_ink = spans_with_ink || inked(y);
    }
  }
  EXPECT_TRUE(spans_with_ink);
  for (int y = 0; y < page.height(); ++y)
    if (inked(y)) {
      ASSERT_TRUE(marked[static_cast<std::size_t>(y)]) << "row " << y << " has ink no command marked";
    }
}

TEST_P(Explain, NamesADamagedByteAtItsOffset) {
  const std::string& module = GetParam();
  if (host::prints_through_card(module)) GTEST_SKIP() << module << " prints through the interface card";
  if (module == "drv_null") GTEST_SKIP() << "drv_null prints nothing";
  ASSERT_EQ(run("print " + module + " " + chart + " -q --size 60x40 -o " + in_dir("s.prn")).status, 0);
  std::string stream = slurp(in_dir("s.prn"));
  if (stream.empty()) GTEST_SKIP() << module << " sends nothing";
  const json trace = explain_json("s.prn", 0);
  const auto& commands = trace["commands"];
  ASSERT_GE(commands.size(), 3u);

  // The first byte of a command from halfway down on (then from the top: a raster of bare data
  // lines takes any byte), changed to one the printer does not take there: the first such change
  // found is named at its offset.
  const host::PrinterPage printer = host::describe_printer_page(module, host::JobOptions{});
  bool named = false;
  std::size_t at = 0;
  for (std::size_t n = 0; n < commands.size() && !named; ++n) {
    at = commands[(commands.size() / 2 + n) % commands.size()]["offset"];
    for (int b : {0xFF, 0x00, 0x7F, 0x1B, 0x5A, 0x01}) {
      std::string bad = stream;
      if (static_cast<std::uint8_t>(bad[at]) == b) continue;
      bad[at] = static_cast<char>(b);
      const auto traced = printers::trace_stream(module, printer.setup, reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size());
      ASSERT_TRUE(traced);
      if (!traced->error || traced->error->offset != at) continue;
      named = true;
      std::ofstream(in_dir("bad.prn"), std::ios::binary) << bad;
      break;
    }
  }
  ASSERT_TRUE(named) << "no changed first byte of a command was named at its offset";
  const Outcome r = run("explain " + in_dir("bad.prn") + " --module " + module);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(("\n" + r.out).find("\n" + std::to_string(at) + "  error: "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("protocol error at byte " + std::to_string(at)), std::string::npos) << r.err;
  const json bad_trace = explain_json("bad.prn", 2);
  EXPECT_EQ(bad_trace["error"]["offset"], at);
  // The commands before the damaged one read as they did, and none reaches the damaged byte.
  std::size_t end = 0;
  for (const auto& c : bad_trace["commands"]) end = c["offset"].get<std::size_t>() + c["length"].get<std::size_t>();
  EXPECT_LE(end, at);
  for (std::size_t i = 0; i < bad_trace["commands"].size(); ++i) EXPECT_EQ(bad_trace["commands"][i], commands[i]);
}

// Two copies of a job in one stream: the second copy's commands are the first's, their offsets
// from the stream's start, on page 2 from its first mark on (a command that marks nothing before
// it, such as a wake-up, may be read by the job before).
TEST_P(Explain, NamesThePageOfEachJobInAStream) {
  const std::string& module = GetParam();
  if (host::prints_through_card(module)) GTEST_SKIP() << module << " prints through the interface card";
  if (module == "drv_null") GTEST_SKIP() << "drv_null prints nothing";
  // The banded printers' jobs have no end in their language but a full page.
  const bool banded = module == "drv_jx730" || module == "drv_band4g" || module == "drv_band4i";
  // The s5232 printer tells a job's end after its fourth pass.
  const std::string flags = (banded ? "" : " --size 60x40") + std::string(module == "drv_s5232" ? " --color 2" : "");
  ASSERT_EQ(run("print " + module + " " + chart + " -q" + flags + " -o " + in_dir("s.prn")).status, 0);
  const std::string one = slurp(in_dir("s.prn"));
  std::ofstream(in_dir("two.prn"), std::ios::binary) << one << one;
  const json single = explain_json("s.prn", 0);
  const json both = explain_json("two.prn", 0);
  ASSERT_TRUE(both["error"].is_null()) << both["error"].dump();
  expect_covers(both, 2 * one.size());
  const auto& first = single["commands"];
  ASSERT_EQ(both["commands"].size(), 2 * first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(both["commands"][i], first[i]);
    json moved = first[i], second = both["commands"][first.size() + i];
    moved["offset"] = first[i]["offset"].get<std::size_t>() + one.size();
    const int page = second["page"];
    moved.erase("page");
    second.erase("page");
    EXPECT_EQ(second, moved);
    EXPECT_GE(page, both["commands"][first.size() + i - 1]["page"].get<int>());
    if (!moved["rows"].is_null()) {
      EXPECT_EQ(page, 2) << moved.dump();
    }
  }
  EXPECT_EQ(both["commands"].back()["page"], 2);
}

INSTANTIATE_TEST_SUITE_P(Modules, Explain, testing::ValuesIn(modules_built()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

// Text lines: offset, length, what, and the rows marked; an unknown module is refused.
TEST_F(Cli, ExplainPrintsALineACommand) {
  ASSERT_EQ(run("print drv_jx730 " + chart + " -q --size 16x8 -o " + in_dir("s.prn")).status, 0);
  const Outcome r = run("explain " + in_dir("s.prn") + " --module drv_jx730");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("0 8  ink block: black of line 0 of the group (row 0), 2 bytes  (row 0, columns 0-15)\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("group advance"), std::string::npos) << r.out;
  EXPECT_EQ(run("explain " + in_dir("s.prn") + " --module drv_nothing").status, 2);
}

}  // namespace
