// The dirseek executable run as a real process on a temporary tree, as a shell script runs it.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/platform/dos_test_drive.h"

namespace {

namespace fs = std::filesystem;

// Starts the dirseek program as a child process and checks its exit status, mostly on a small
// temporary tree. The fixture puts the program's path in front of the arguments and hands them to
// run_in, which forks, sends the child's standard output through a pipe and returns both results
// as an Outcome. Status -1 stands for a pipe that could not be made or a child ended by a signal.
// Standard error is not collected.
struct Outcome {
  int status = -1;
  std::string out;
};

// Runs `argv` in directory `cwd` and collects its standard output and exit status; as the user
// `as` when one is given.
Outcome run_in(const fs::path& cwd, std::vector<std::string> argv, const passwd* as = nullptr) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // The user is changed last, because after setuid the process may no longer change its groups.
    // Status 126 here and 127 below keep a failed start apart from the 0 and 1 the tests expect of
    // dirseek.
    if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->pw_gid) != 0 || ::setuid(as->pw_uid) != 0)) ::_exit(126);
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
  // Reads to the end of the pipe before waiting, since a child that filled the pipe would block
  // while the parent waited for it. The end comes only because the parent has closed its own
  // writing end.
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
    // The capital letter matters: the tests ask for "sub", so they also check that case is
    // ignored.
    tree.dir("work/Sub");
    tree.dir("work/locked");
    tree.file("work/notes.txt", "x");
  }
  Outcome dirseek(std::vector<std::string> arguments, const fs::path& cwd) {
    arguments.insert(arguments.begin(), DIRSEEK_PROGRAM);
    return run_in(cwd, arguments);
  }
  dos_test::TempTree tree{"dsp"};  // short: DOS arguments hold 63 characters
  // Uses tree, so it must be declared after it.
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
  // The status is the same 0 a found directory gives; here the output alone tells the two apart.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "You don't have a pathname argument for dirseek.exe");
}

TEST_F(DirseekProcess, DriveCIsTheRootUnlessMappedElsewhere) {
  const std::string absolute = (work / "sub").string();
  if (absolute.size() > 63) GTEST_SKIP() << "the temporary directory's path is too long for a DOS argument";
  EXPECT_EQ(dirseek({absolute}, "/").status, 0) << "a host path is a path on C:";
  EXPECT_EQ(dirseek({"--drive-c", tree.root().string(), "\\work\\sub"}, "/").status, 0)
      << "outside the mapped directory the current directory starts at its root";
  // On the host, "..\work" from work leads back to work itself; with work as the root of C: it
  // must not resolve.
  EXPECT_EQ(dirseek({"--drive-c", work.string(), "..\\work"}, work).status, 1) << "no way out of the mapping";
  EXPECT_EQ(dirseek({"--drive-c", work.string(), "sub"}, tree.root()).status, 1)
      << "a relative path from a folder outside the drive is not resolved from the drive's root";
}

TEST_F(DirseekProcess, ADirectoryWithoutSearchPermissionCannotBeEntered) {
  if (::geteuid() != 0) {
    // Without the execute bit a directory may be listed but not entered.
    fs::permissions(work / "locked", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(dirseek({"locked"}, work).status, 1);
    EXPECT_EQ(dirseek({"sub"}, work).status, 0);
    return;
  }
  // Permissions do not stop root: dirseek runs as nobody, from a copy in a tree nobody may walk
  // but for the folder locked to its owner, root.
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "permissions do not stop root, and there is no user nobody to run dirseek as";
  test_support::ProcessFolder* shared = test_support::shared_process_folder();
  if (!shared) GTEST_SKIP() << "permissions do not stop root, and no temporary directory lets nobody in";
  const test_support::ScratchDir dir("dirseek_as_nobody", *shared);
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                    fs::perms::others_exec;
  const fs::path program = dir / "dirseek", open_work = dir / "work";
  fs::copy_file(DIRSEEK_PROGRAM, program);
  fs::create_directories(open_work / "sub");
  fs::create_directories(open_work / "locked");
  // Sets the modes explicitly, so the umask cannot keep nobody from the copy.
  for (const fs::path& p : {dir.path(), program, open_work, open_work / "sub"}) fs::permissions(p, open);
  fs::permissions(open_work / "locked", fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  const struct {
    const char* directory;
    int status;
  } cases[] = {{"locked", 1}, {"sub", 0}, {"nothere", 1}};
  // The 0 for "sub" shows that nobody can run the copy and reach the folder, so the 1 for "locked"
  // comes from its permissions.
  for (const auto& c : cases) EXPECT_EQ(run_in(open_work, {program.string(), c.directory}, nobody).status, c.status) << c.directory;
}

TEST_F(DirseekProcess, AShellAsksWhetherADirectoryIsEnterable) {
  const std::string script = std::string(DIRSEEK_PROGRAM) + " sub && echo enterable; " + DIRSEEK_PROGRAM +
                             " nothere || echo not enterable";
  const Outcome o = run_in(work, {"/bin/sh", "-c", script});
  EXPECT_EQ(o.out, "enterable\nnot enterable\n");
}

}  // namespace
