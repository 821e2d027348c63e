// The dirseek executable run as a real process on a temporary tree, as a shell script runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/platform/dos_test_drive.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs `argv` in directory `cwd` and collects its standard output and exit status.
Outcome run_in(const fs::path& cwd, std::vector<std::string> argv) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  Outcome o;
  char buffer[256];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) o.out.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

class DirseekProcess : public testing::Test {
 protected:
  DirseekProcess() {
    tree.dir("work/Sub");
    tree.dir("work/locked");
    tree.file("work/notes.txt", "x");
  }
  Outcome dirseek(std::vector<std::string> arguments, const fs::path& cwd) {
    arguments.insert(arguments.begin(), DIRSEEK_PROGRAM);
    return run_in(cwd, arguments);
  }
  dos_test::TempTree tree{"dirseek_process"};
  fs::path work = tree.root() / "work";
};

TEST_F(DirseekProcess, ExitStatusFromTheWorkingDirectory) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {"a directory", {"sub"}, 0},
      {"a directory, forward slashes and dots", {"./Sub/../sub"}, 0},
      {"a file", {"notes.txt"}, 1},
      {"missing", {"nothere"}, 1},
      {"the second argument is ignored", {"sub", "nothere"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = dirseek(c.arguments, work);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(DirseekProcess, NoArgumentComplainsWithoutALineEnd) {
  const Outcome o = dirseek({}, work);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "You don't have a pathname argument for dirseek.exe");
}

TEST_F(DirseekProcess, DriveCIsTheRootUnlessMappedElsewhere) {
  const std::string absolute = (work / "sub").string();
  if (absolute.size() > 63) GTEST_SKIP() << "the temporary directory's path is too long for a DOS argument";
  EXPECT_EQ(dirseek({absolute}, "/").status, 0) << "a host path is a path on C:";
  EXPECT_EQ(dirseek({"--drive-c", tree.root().string(), "\\work\\sub"}, "/").status, 0)
      << "outside the mapped directory the current directory starts at its root";
  EXPECT_EQ(dirseek({"--drive-c", work.string(), "..\\work"}, work).status, 1) << "no way out of the mapping";
  EXPECT_EQ(dirseek({"--drive-c", work.string(), "sub"}, tree.root()).status, 1)
      << "a relative path from a folder outside the drive is not resolved from the drive's root";
}

TEST_F(DirseekProcess, ADirectoryWithoutSearchPermissionCannotBeEntered) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  fs::permissions(work / "locked", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(dirseek({"locked"}, work).status, 1);
}

TEST_F(DirseekProcess, AShellAsksWhetherADirectoryIsEnterable) {
  const std::string script = std::string(DIRSEEK_PROGRAM) + " sub && echo enterable; " + DIRSEEK_PROGRAM +
                             " nothere || echo not enterable";
  const Outcome o = run_in(work, {"/bin/sh", "-c", script});
  EXPECT_EQ(o.out, "enterable\nnot enterable\n");
}

}  // namespace
