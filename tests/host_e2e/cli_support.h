#pragma once
// Running printhost as a user does, in a directory of the test's own: the exit status, what it
// wrote on standard output and standard error, and what it left in the directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "tests/support/scratch_dir.h"

namespace e2e {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class Cli : public testing::Test {
 protected:
  void SetUp() override {
    if (!e2e::module_built("drv_jx730")) GTEST_SKIP() << "drv_jx730 is not built";
    scratch_.emplace("printhost_cli");
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }

  // Runs printhost with `arguments` (shell words); `input` is a file for standard input.
  Outcome run(const std::string& arguments, const std::string& input = "/dev/null") {
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    const std::string command = std::string(PRINTHOST_PROGRAM) + " " + arguments + " <" + input + " >" + out.string() +
                                " 2>" + err.string();
    const int raw = std::system(command.c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  std::string in_dir(const std::string& name) const { return (dir_ / name).string(); }
  // Nothing but what the test put there: a failed command leaves no file, temporary or not.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::string chart = std::string(SAMPLES_DIR) + "/chart.png";
  std::optional<test_support::ScratchDir> scratch_;
  fs::path dir_;
};

}  // namespace e2e
