// preview of streams that hold several jobs, as the CUPS filter writes copies and pages or as files
// put together do: one PNG a job, each the same as that job's own preview; and the options a
// preview has no use for, refused.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "driver_core/module_library.h"
#include "host/job/card_session.h"

namespace {

using e2e::Cli;
using e2e::Outcome;
using e2e::slurp;
namespace fs = std::filesystem;

std::vector<std::string> modules_built() {
  std::vector<std::string> names;
  for (const auto& file : driver::list_module_files({MODULE_DIR})) names.push_back(file.stem().string());
  return names;
}

class PreviewOfJobs : public e2e::Cli, public testing::WithParamInterface<std::string> {
 protected:
  // Prints the chart through the module with `flags` into `name`.
  void print_job(const std::string& name, const std::string& flags) {
    const Outcome r = run("print " + GetParam() + " " + chart + " -q " + extra_flags() + flags + " -o " + in_dir(name));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void put_together(const std::string& name, const std::vector<std::string>& parts) {
    std::ofstream out(in_dir(name), std::ios::binary);
    for (const auto& part : parts) out << slurp(in_dir(part));
  }
  Outcome preview(const std::string& stream, const std::string& png) {
    return run("preview " + in_dir(stream) + " --module " + GetParam() + " -o " + in_dir(png));
  }
  // The s5232 printer learns a job's passes from the stream: after four it knows the job is done,
  // but a job of three passes is not told from the first three of one of four. Its jobs here have
  // four.
  std::string extra_flags() const { return GetParam() == "drv_s5232" ? "--color 2 " : ""; }
};

TEST_P(PreviewOfJobs, EachJobIsAPageAsItsOwnPreview) {
  if (GetParam() == "drv_null") GTEST_SKIP() << "drv_null prints nothing";
  if (host::prints_through_card(GetParam())) GTEST_SKIP() << GetParam() << " prints through the interface card";
  // The first job fills the paper: the banded printers' streams have no page end, and a job
  // shorter than the paper leaves no mark of where it ends.
  print_job("a.prn", "");
  print_job("b.prn", "--size 150x200");
  ASSERT_EQ(preview("a.prn", "a.png").status, 0);
  ASSERT_EQ(preview("b.prn", "b.png").status, 0);
  const std::string a = slurp(in_dir("a.png")), b = slurp(in_dir("b.png"));
  ASSERT_NE(a, b) << "the two jobs should print differently";

  put_together("ab.prn", {"a.prn", "b.prn"});
  const Outcome two = preview("ab.prn", "ab.png");
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_NE(two.err.find("2 pages"), std::string::npos) << two.err;
  EXPECT_FALSE(fs::exists(in_dir("ab.png")));
  EXPECT_EQ(slurp(in_dir("ab-1.png")), a);
  EXPECT_EQ(slurp(in_dir("ab-2.png")), b);
  EXPECT_FALSE(fs::exists(in_dir("ab-3.png")));

  put_together("aaa.prn", {"a.prn", "a.prn", "a.prn"});
  const Outcome three = preview("aaa.prn", "copies.png");
  ASSERT_EQ(three.status, 0) << three.err;
  EXPECT_NE(three.err.find("3 pages"), std::string::npos) << three.err;
  for (const char* name : {"copies-1.png", "copies-2.png", "copies-3.png"}) EXPECT_EQ(slurp(in_dir(name)), a) << name;
  EXPECT_FALSE(fs::exists(in_dir("copies-4.png")));
}

INSTANTIATE_TEST_SUITE_P(Modules, PreviewOfJobs, testing::ValuesIn(modules_built()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });

// A stream that goes wrong in its second job writes none of its pages; one whose pages cannot all
// go to standard output writes none there.
TEST_F(Cli, SeveralPagesAreWrittenAllOrNone) {
  ASSERT_EQ(run("print drv_jx730 " + chart + " -q -o " + in_dir("a.prn")).status, 0);
  {
    std::ofstream out(in_dir("broken.prn"), std::ios::binary);
    out << slurp(in_dir("a.prn")) << "\x1b" << "I0" << "99x";
  }
  const Outcome broken = run("preview " + in_dir("broken.prn") + " --module drv_jx730 -o " + in_dir("broken.png"));
  EXPECT_EQ(broken.status, 2) << broken.err;
  EXPECT_NE(broken.err.find("no preview written"), std::string::npos) << broken.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"a.prn", "broken.prn"}));

  {
    std::ofstream out(in_dir("two.prn"), std::ios::binary);
    out << slurp(in_dir("a.prn")) << slurp(in_dir("a.prn"));
  }
  const Outcome piped = run("preview " + in_dir("two.prn") + " --module drv_jx730 -o -");
  EXPECT_EQ(piped.status, 2) << piped.err;
  EXPECT_NE(piped.err.find("standard output takes one"), std::string::npos) << piped.err;
  // The default name of a stream's pages: the stream's name with .preview, numbered.
  const Outcome named = run("preview " + in_dir("two.prn") + " --module drv_jx730");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(fs::exists(in_dir("two.preview-1.png")) && fs::exists(in_dir("two.preview-2.png"))) << named.err;
}

// The options that shape a print are refused by name; the preview's own are taken.
TEST_F(Cli, PreviewRefusesThePrintOptions) {
  ASSERT_EQ(run("print drv_jx730 " + chart + " -q -o " + in_dir("a.prn")).status, 0);
  const std::string preview = "preview " + in_dir("a.prn") + " --module drv_jx730 -o " + in_dir("a.png");
  struct Case {
    const char* flags;
    const char* named;
  };
  const Case cases[] = {
      {"--contrast 3", "--contrast"},
      {"--size 100x100", "--size"},
      {"--position 0,0", "--position"},
      {"--dither 1", "--dither"},
      {"--color 0", "--color"},
      {"--bits 4", "--bits"},
      {"--brightness 1 --black-level 2 --setting 0", "--brightness, --black-level, --setting"},
  };
  for (const Case& c : cases) {
    const Outcome r = run(preview + " " + c.flags);
    EXPECT_EQ(r.status, 2) << c.flags << ": " << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << c.flags << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.flags << ": " << r.err;
    EXPECT_FALSE(fs::exists(in_dir("a.png"))) << c.flags;
  }
  const Outcome kept = run(preview + " --paper 0 -q");
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.err, "");
  EXPECT_TRUE(fs::exists(in_dir("a.png")));
}

}  // namespace

namespace {

using e2e::Cli;
using e2e::Outcome;

// A stream previewed on another paper than it was printed for says which paper entries it fits;
// one previewed on its own paper says nothing of paper.
TEST_F(Cli, AStreamForAnotherPaperNamesThePaperItFits) {
  struct Case {
    const char* module;
    const char* printed_on;
    const char* previewed_on;
    int status;
    const char* says;
    const char* hint;
  };
  const Case cases[] = {
      {"drv_jx730", "3", "0", 2, "wider than the page", "it reads whole on --paper 3 (\"15 inch wide roll paper\")"},
      {"drv_tek4693", "0", "3", 0, "wider than the page", "it fits the paper of --paper 0 (\"A size 8.5x11 inches\")"},
      {"drv_sep300_4paper", "0", "1", 0, "ends at line 2671 of the page's 4471",
       "as the page of --paper 0 (\"A size 8.5x11 inches\") does"},
      {"drv_sep300_4paper", "3", "3", 0, "page of", nullptr},
      {"drv_jx730", "0", "0", 0, "page of", nullptr},
  };
  for (const Case& c : cases) {
    if (!e2e::module_built(c.module)) continue;
    const std::string what = std::string(c.module) + " printed on " + c.printed_on + ", previewed on " + c.previewed_on;
    ASSERT_EQ(run(std::string("print ") + c.module + " " + chart + " -q --paper " + c.printed_on + " -o " + in_dir("s.prn")).status, 0)
        << what;
    const Outcome r = run("preview " + in_dir("s.prn") + " --module " + c.module + " --paper " + c.previewed_on + " -o " +
                          in_dir("s.png"));
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
    if (c.hint)
      EXPECT_NE(r.err.find(c.hint), std::string::npos) << what << ": " << r.err;
    else
      EXPECT_EQ(r.err.find("--paper"), std::string::npos) << what << ": " << r.err;
  }
}

}  // namespace
