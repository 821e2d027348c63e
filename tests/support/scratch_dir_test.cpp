// The folders tests make: each new, removed with all it holds, and the folders of test processes
// that ended (killed ones too) removed by the next process, while live ones are left alone.
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::ProcessFolder;
using test_support::ScratchDir;

TEST(ScratchDir, EachIsNewAndGoesWithEverythingInIt) {
  fs::path first, second;
  {
    const ScratchDir a("same_name"), b("same_name");
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), test_support::process_folder().path());
    EXPECT_TRUE(first.filename().string().starts_with("same_name."));
    // A tree the test made hard to remove: a folder nobody may enter or write, holding a file.
    fs::create_directories(a / "deep/locked");
    std::ofstream(a / "deep/locked/file") << "x";
    fs::permissions(a / "deep/locked", fs::perms::none);
    fs::permissions(a / "deep", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_symlink("/", a / "to_root");  // removed as a link, never followed
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::exists("/bin") || fs::exists("/usr"));
}

TEST(ScratchDir, AMovedFolderIsRemovedOnceByItsNewOwner) {
  fs::path path;
  {
    ScratchDir from("moved");
    path = from.path();
    const ScratchDir to(std::move(from));
    EXPECT_EQ(to.path(), path);
    EXPECT_TRUE(from.path().empty());
  }
  EXPECT_FALSE(fs::exists(path));
}

// A child that leaves the test through exit() runs the static destructors, and must not take
// the folder of the process it was forked from.
TEST(ProcessFolder, AForkedChildLeavingThroughExitLeavesTheParentsFolder) {
  const fs::path mine = test_support::process_folder().path();
  const pid_t child = ::fork();
  if (child == 0) std::exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(fs::is_directory(mine));
}

// What a process under `base` leaves behind, and whether the next process's sweep removes it.
enum class Ending { killed, exited_without_cleanup, still_running, ended_normally };

struct Child {
  pid_t pid = -1;
  int hold = -1;  // closed by the parent to let a waiting child go
  fs::path folder;
};

// A child that makes its folder under `base`, says where, and then ends as `ending` says.
Child start_child(const fs::path& base, Ending ending) {
  int where[2], hold[2];
  if (::pipe(where) != 0 || ::pipe(hold) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(where[0]);
    ::close(hold[1]);
    {
      ProcessFolder folder(base);
      std::ofstream(folder.path() / "work") << "in progress";
      const std::string path = folder.path().string() + "\n";
      if (::write(where[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(2);
      ::close(where[1]);
      // Until the parent has looked, or for ever when it kills this one.
      char byte;
      while (::read(hold[0], &byte, 1) > 0) {
      }
      if (ending != Ending::ended_normally) ::_exit(0);  // without the destructor, as a crash would
    }
    ::_exit(0);
  }
  ::close(where[1]);
  ::close(hold[0]);
  std::string path;
  char c;
  while (::read(where[0], &c, 1) == 1 && c != '\n') path += c;
  ::close(where[0]);
  return {pid, hold[1], path};
}

TEST(ProcessFolder, TheNextProcessRemovesTheFoldersOfEndedProcessesOnly) {
  const ScratchDir base("sweep_base");
  const struct {
    const char* what;
    Ending ending;
    bool left_until_swept;  // the folder is there after the child is done with it
    bool swept;             // the next process's sweep removes it
  } cases[] = {
      {"killed", Ending::killed, true, true},
      {"exited without its cleanup", Ending::exited_without_cleanup, true, true},
      {"still running", Ending::still_running, true, false},
      {"ended normally", Ending::ended_normally, false, true},
  };
  // Neither a folder of this kind without its lock file nor anything else in the directory is
  // anybody's: the first is removed, the rest left alone.
  fs::create_directory(base / "printhost-tests.orphan.d");
  fs::create_directory(base / "someone_elses");
  std::ofstream(base / "printhost-tests.log.txt.d") << "a file, not a folder";

  std::vector<Child> children;
  for (const auto& c : cases) {
    Child child = start_child(base, c.ending);
    ASSERT_GT(child.pid, 0) << c.what;
    ASSERT_TRUE(fs::exists(child.folder / "work")) << c.what;
    if (c.ending == Ending::killed) ::kill(child.pid, SIGKILL);
    if (c.ending != Ending::still_running) {
      ::close(child.hold);
      ASSERT_EQ(::waitpid(child.pid, nullptr, 0), child.pid) << c.what;
    }
    EXPECT_EQ(fs::exists(child.folder), c.left_until_swept) << c.what;
    children.push_back(child);
  }

  {
    const ProcessFolder next(base.path());
    for (std::size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(fs::exists(children[i].folder), !cases[i].swept) << cases[i].what;
      EXPECT_EQ(fs::exists(children[i].folder.string().substr(0, children[i].folder.string().size() - 2)),
                !cases[i].swept)
          << cases[i].what << ": its lock file";
    }
    EXPECT_FALSE(fs::exists(base / "printhost-tests.orphan.d"));
    EXPECT_TRUE(fs::exists(base / "someone_elses"));
    EXPECT_TRUE(fs::exists(base / "printhost-tests.log.txt.d"));
    EXPECT_TRUE(fs::exists(next.path()));
  }
  for (Child& child : children)
    if (::waitpid(child.pid, nullptr, WNOHANG) == 0) {
      ::close(child.hold);
      ::waitpid(child.pid, nullptr, 0);
    }
}

}  // namespace
