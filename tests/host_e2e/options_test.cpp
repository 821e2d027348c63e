// The command line beyond the job: options given twice, the one entry of a group the module does
// not offer, --version and --help of every executable, and list --json.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using e2e::Cli;
using e2e::Outcome;

// An option that takes one value, given twice, is said so in one line for every command.
TEST_F(Cli, AnOptionGivenTwiceIsSaidSo) {
  // One output path serves every row and no row is meant to create it. The preview row even names
  // it as input, so the complaint about the option has to come before the one about a file that
  // isn't there.
  const std::string out = in_dir("out.prn");
  // The rows vary how an option repeats: `--size 10x10` with `--size=20x20`, `-o` with `--output`,
  // and the same value three times. Each spelling counts toward one option, reported by its long
  // name; two uses read "twice", three read "3 times".
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"print drv_jx730 " + chart + " --color full --color black -o " + out, "--color given twice for print: give it once\n"},
      {"print drv_jx730 " + chart + " --size 10x10 --size=20x20 -o " + out, "--size given twice for print: give it once\n"},
      {"print drv_jx730 " + chart + " -o " + out + " --output " + out, "--output given twice for print: give it once\n"},
      {"print drv_jx730 " + chart + " --bits 8 --bits 8 --bits 8 -o " + out, "--bits given 3 times for print: give it once\n"},
      {"preview " + out + " --module drv_jx730 --module drv_paintjet", "--module given twice for preview: give it once\n"},
      {"describe drv_jx730 --paper 0 --paper 1", "--paper given twice for describe: give it once\n"},
      {"ppd drv_jx730 -o " + out + " -o " + out, "--output given twice for ppd: give it once\n"},
      {"serve --module drv_jx730 --workers 1 --workers 2", "--workers given twice for serve: give it once\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments << ": " << r.err;
    // Compared whole, so a usage text or a second complaint after the expected line fails the row.
    EXPECT_EQ(r.err, std::string("printhost: ") + c.message) << c.arguments;
    EXPECT_TRUE(files().empty()) << c.arguments;
  }
}

// A colour group with one entry the module prints in takes that entry and refuses another,
// naming the one it has.
TEST_F(Cli, TheOneEntryAModulePrintsInIsTaken) {
  // `taken` and `refused` are values for --color, either an entry's number or words from its name.
  // The number is the module's own, not a position among the usable entries: drv_sep203_word takes
  // 1 and refuses 0, though it prints in one entry only.
  const struct {
    const char* module;
    const char* taken;
    const char* refused;
    const char* message;
  } cases[] = {
      {"drv_dotmatrix", "0", "1", "--color 1: the module prints only in entry 0 \"Black output\"\n"},
      {"drv_dotmatrix", "black", "full", "--color full: the module prints only in entry 0 \"Black output\"\n"},
      {"drv_sep203_word", "1", "0", "--color 0: the module prints only in entry 1 \"3 color output.\"\n"},
      {"drv_sep203_word", "3 color", "4 color", "--color 4 color: the module prints only in entry 1 \"3 color output.\"\n"},
  };
  for (const auto& c : cases) {
    // GTEST_SKIP here would end the whole test; `continue` still tries the rows of the other
    // modules.
    if (!e2e::module_built(c.module)) continue;
    const std::string out = in_dir("out.prn");
    // The single quotes keep a value with a space, such as `3 color`, one argument.
    const Outcome taken = run(std::string("print ") + c.module + " " + chart + " --size 200x100 -q --color '" + c.taken + "' -o " + out);
    EXPECT_EQ(taken.status, 0) << c.module << " " << c.taken << ": " << taken.err;
    // Without this the emptiness check below would find the accepted run's output and blame the
    // refused one.
    std::filesystem::remove(out);
    const Outcome refused = run(std::string("print ") + c.module + " " + chart + " --size 200x100 --color '" + c.refused + "' -o " + out);
    EXPECT_EQ(refused.status, 2) << c.module << " " << c.refused;
    EXPECT_EQ(refused.err, std::string("printhost: ") + c.message) << c.module;
    EXPECT_TRUE(files().empty()) << c.module;
  }
}

// Every executable of the project answers --version with its name and the one project version,
// and --help with its usage, both with status 0.
TEST_F(Cli, EveryExecutableAnswersVersionAndHelp) {
  // The first of each pair is the name --version must print, the second the command to run.
  std::vector<std::pair<std::string, std::string>> programs = {
      {"printhost", PRINTHOST_PROGRAM}, {"orvcfg", ORVCFG_PROGRAM}, {"orvport", ORVPORT_PROGRAM}, {"dirseek", DIRSEEK_PROGRAM}};
#ifdef FILTER_PROGRAM
  programs.emplace_back("printhost-cups", FILTER_PROGRAM);
#endif
  for (const auto& [name, program] : programs) {
    // Runs one program with one argument and gathers its status and both streams. Input comes from
    // /dev/null, so a program that reads it meets the end at once instead of waiting. A run
    // without a normal exit gets status -1, which fails the checks for 0.
    const auto call = [&](const std::string& argument) {
      const std::string out = in_dir("stdout"), err = in_dir("stderr");
      const int raw = std::system((program + " " + argument + " </dev/null >" + out + " 2>" + err).c_str());
      Outcome r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, e2e::slurp(out), e2e::slurp(err)};
      std::filesystem::remove(out);
      std::filesystem::remove(err);
      return r;
    };
    const Outcome version = call("--version");
    EXPECT_EQ(version.status, 0) << name << ": " << version.err;
    EXPECT_EQ(version.out, name + " " + PROJECT_VERSION + "\n");
    const Outcome help = call("--help");
    EXPECT_EQ(help.status, 0) << name << ": " << help.err;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << name << ": " << help.out;
    // "sage" matches both "Usage" and "usage".
    EXPECT_NE(help.out.find("sage"), std::string::npos) << name << " gives no usage: " << help.out;
  }
}

TEST_F(Cli, ListAsJson) {
  const Outcome listed = run("list --json");
  // Fatal, because parsing the output of a failed run would throw and hide the message in `err`.
  ASSERT_EQ(listed.status, 0) << listed.err;
  const auto modules = nlohmann::json::parse(listed.out);
  ASSERT_TRUE(modules.is_array());
  std::vector<std::string> names;
  for (const auto& m : modules) {
    // Exactly four keys: a field added to the listing has to be added here too. Fatal, since the
    // lookups by key below need an object.
    ASSERT_TRUE(m.is_object() && m.size() == 4) << m.dump();
    EXPECT_TRUE(m["printer"].is_string() && m["block_size"].is_number_integer() && m["file"].is_string()) << m.dump();
    EXPECT_TRUE(std::filesystem::exists(m["file"].get<std::string>())) << m.dump();
    // A name that isn't a string throws in this conversion, which fails the test.
    names.push_back(m["name"]);
    if (m["name"] == "drv_jx730") {
      EXPECT_EQ(m["block_size"], 74);
      EXPECT_EQ(std::filesystem::path(m["file"].get<std::string>()).filename(), "drv_jx730.so");
    }
  }
  // The checks on drv_jx730 inside the loop run only if it is listed; this catches its absence.
  EXPECT_NE(std::find(names.begin(), names.end(), "drv_jx730"), names.end()) << listed.out;
  EXPECT_NE(std::find(names.begin(), names.end(), "drv_null"), names.end()) << listed.out;
  // The same modules as the lines of the plain list, in the same order.
  const Outcome plain = run("list");
  std::vector<std::string> lines;
  // Takes each line up to its first space. With "ab x\ncd y\n", `at` goes 0, 5, 10 and gives "ab"
  // and "cd"; 10 is the size, which ends the loop.
  for (std::size_t at = 0; at < plain.out.size(); at = plain.out.find('\n', at) + 1)
    lines.push_back(plain.out.substr(at, plain.out.find(' ', at) - at));
  EXPECT_EQ(lines, names);
}

}  // namespace
