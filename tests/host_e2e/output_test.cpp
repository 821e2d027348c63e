// Where printhost writes: a link is followed, an existing file keeps its permissions, a file that
// may not be written, the input itself or a terminal is refused, and no signal leaves a
// temporary file behind.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli_support.h"

// Runs the printhost program as a child process and judges it by its exit status, its messages and
// what it leaves on disk. Tests of links, permissions and input names go through the fixture's run
// and expect 0 for a written file and 2 for a refusal. The terminal and signal tests start the
// program themselves, because they need a pseudo-terminal or a pipe held open, and the raw wait
// status. environ hands the test's own environment to posix_spawn.
extern char** environ;

namespace {

using e2e::Cli;
using e2e::Outcome;
using e2e::slurp;
namespace fs = std::filesystem;

// The stream closes on return, so the text is in the file before the program is started.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// The mask drops the file type and keeps the permission bits, so the result compares directly with
// a value such as 0640. If stat fails, the test is marked as failed and the zeroed structure gives
// 0.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(Cli, ALinkIsFollowedAndItsTargetReplaced) {
  write_file(in_dir("target.prn"), "old stream");
  fs::create_symlink("target.prn", in_dir("link.prn"));
  fs::create_symlink("nowhere/../fresh.prn", in_dir("dangling.prn"));
  // The dangling link leads through this directory, and the system cannot resolve "nowhere/.."
  // unless it exists. fresh.prn itself is still absent.
  fs::create_directory(in_dir("nowhere"));

  ASSERT_EQ(run("print drv_jx730 " + chart + " -q -o " + in_dir("link.prn")).status, 0);
  EXPECT_TRUE(fs::is_symlink(in_dir("link.prn")));
  // The old text was ten bytes long, so this size shows that the new stream arrived behind the
  // link.
  EXPECT_GT(fs::file_size(in_dir("target.prn")), 100000u);

  ASSERT_EQ(run("print drv_jx730 " + chart + " -q -o " + in_dir("dangling.prn")).status, 0);
  EXPECT_TRUE(fs::is_symlink(in_dir("dangling.prn")));
  EXPECT_EQ(slurp(in_dir("fresh.prn")), slurp(in_dir("target.prn")));
}

TEST_F(Cli, AnExistingFileKeepsItsPermissionsAndAReadOnlyOneIsRefused) {
  write_file(in_dir("shared.prn"), "old stream");
  // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
  // did not take over the mode would show.
  fs::permissions(in_dir("shared.prn"), fs::perms(0640));
  ASSERT_EQ(run("print drv_jx730 " + chart + " -q -o " + in_dir("shared.prn")).status, 0);
  EXPECT_EQ(mode_of(in_dir("shared.prn")), 0640u);
  EXPECT_GT(fs::file_size(in_dir("shared.prn")), 100000u);

  write_file(in_dir("kept.prn"), "keep me");
  // Renaming another file over this one would need write permission on the directory only, so the
  // refusal has to come from looking at the file's own mode.
  fs::permissions(in_dir("kept.prn"), fs::perms(0444));
  const Outcome refused = run("print drv_jx730 " + chart + " -o " + in_dir("kept.prn"));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("kept.prn: the file is read-only"), std::string::npos) << refused.err;
  EXPECT_EQ(slurp(in_dir("kept.prn")), "keep me");
  EXPECT_EQ(mode_of(in_dir("kept.prn")), 0444u);
}

TEST_F(Cli, TheInputIsNeverTheOutputUnderAnyName) {
  fs::copy_file(chart, in_dir("picture.png"));
  fs::create_symlink("picture.png", in_dir("alias.png"));
  // A hard link has no target path to resolve; only the file's identity shows that both names are
  // the same picture.
  fs::create_hard_link(in_dir("picture.png"), in_dir("hard.png"));
  const std::string before = slurp(in_dir("picture.png"));
  for (const char* output : {"alias.png", "hard.png"}) {
    const Outcome r = run("print drv_jx730 " + in_dir("picture.png") + " -o " + in_dir(output));
    EXPECT_EQ(r.status, 2) << output;
    EXPECT_NE(r.err.find("it is the picture being read"), std::string::npos) << r.err;
  }
  // Here the picture comes through standard input, so there is no input name to compare with the
  // output.
  const Outcome piped = run("print drv_jx730 - -o " + in_dir("alias.png"), in_dir("picture.png"));
  EXPECT_EQ(piped.status, 2);
  EXPECT_NE(piped.err.find("it is the picture being read"), std::string::npos) << piped.err;
  EXPECT_EQ(slurp(in_dir("picture.png")), before);
}

TEST_F(Cli, AStreamOrPictureIsNotWrittenToATerminal) {
  for (const std::string& arguments : {"print drv_jx730 " + chart + " -o -", "preview " + chart + " --module drv_jx730 -o -"}) {
    int terminal = -1;
    // The child gets the pseudo-terminal as standard input, output and error, so the refusal
    // message is also read from it.
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    // execl returns only when it fails; 127 then keeps that apart from the expected 2.
    if (child == 0) {
      ::execl("/bin/sh", "sh", "-c", (std::string(PRINTHOST_PROGRAM) + " " + arguments).c_str(), nullptr);
      ::_exit(127);
    }
    std::string shown;
    char text[256];
    // Reading stops at 0 or at an error, since Linux reports an error here once the child's side
    // is closed. It comes before waitpid because a child with much to write would block on a full
    // terminal and never exit.
    for (ssize_t got; (got = ::read(terminal, text, sizeof text)) > 0;) shown.append(text, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << arguments << ": " << shown;
    EXPECT_NE(shown.find("standard output is a terminal"), std::string::npos) << shown;
  }
}

// A signal that arrives while the output is being written leaves no temporary file. The program
// reads its input from a pipe the test holds open, so the signal comes while the temporary file
// exists: the preview waits for more stream, the print for more picture lines.
struct SignalCase {
  const char* name;
  bool print;     // else preview
  int signal_number;
  bool job_ends;  // the print takes Ctrl-C and SIGTERM as a request to abandon the job (status 1)
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// Cli is already a fixture, so only the parameter interface is added; TestWithParam would bring in
// a second testing::Test base.
class SignalDuringOutput : public Cli, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringOutput, LeavesNoTemporaryFile) {
  const SignalCase& c = GetParam();
  int feed[2];
  ASSERT_EQ(::pipe(feed), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, feed[0], STDIN_FILENO);
  // If the child kept its copy of the write end, it could never see the end of its own input.
  posix_spawn_file_actions_addclose(&actions, feed[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string program = PRINTHOST_PROGRAM, output = in_dir("out.bin");
  std::vector<std::string> words = c.print ? std::vector<std::string>{program, "print", "drv_jx730", "-", "-o", output}
                                           : std::vector<std::string>{program, "preview", "-", "--module", "drv_jx730", "-o", output};
  std::vector<char*> argv;
  // argv points into the strings of `words`, which therefore must stay unchanged until the spawn.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  ASSERT_EQ(::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(feed[0]);
  if (c.print) {
    // The header and a few rows of a grey picture; the rest never comes.
    std::string start = "P5\n64 64\n255\n" + std::string(64 * 4, '\x80');
    // 13 bytes of header and 4 of the 64 rows make 269 bytes, few enough for the pipe to take in
    // one write even before the child reads.
    ASSERT_EQ(::write(feed[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waiting for the file instead of a fixed time makes sure that the signal finds it there; the
  // deadline ends the wait if it never appears.
  while (files().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(files().size(), 1u) << "the temporary file never appeared";
  // The single file bears the temporary name, so out.bin itself does not exist before the output
  // is complete.
  ASSERT_EQ(files()[0].rfind(".out.bin.", 0), 0u) << files()[0];
  ::kill(child, c.signal_number);
  // The write end stays open until the child is gone: closing it sooner would end the input, and
  // the program could finish by itself instead of by the signal.
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(feed[1]);
  // Apart from an abandoned job, the child has to die of the signal itself; cleaning up and then
  // exiting normally would fail the second check.
  if (c.job_ends)
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  else
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << "status " << status;
  // Neither the temporary file nor a partial out.bin may remain.
  EXPECT_EQ(files(), std::vector<std::string>{});
}

// SIGINT and SIGTERM appear for both commands with different endings: print abandons its job and
// exits with 1, preview dies of the signal.
INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringOutput,
                         testing::Values(SignalCase{"preview_HUP", false, SIGHUP, false}, SignalCase{"preview_QUIT", false, SIGQUIT, false},
                                         SignalCase{"preview_INT", false, SIGINT, false}, SignalCase{"preview_TERM", false, SIGTERM, false},
                                         SignalCase{"print_HUP", true, SIGHUP, false}, SignalCase{"print_QUIT", true, SIGQUIT, false},
                                         SignalCase{"print_INT", true, SIGINT, true}, SignalCase{"print_TERM", true, SIGTERM, true}),
                         [](const testing::TestParamInfo<SignalCase>& p) { return std::string(p.param.name); });

}  // namespace
