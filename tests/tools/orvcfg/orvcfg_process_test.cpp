// The orvcfg executable as a user runs it: answers from a pipe, keys typed one by one on a
// terminal, and the default drive C: under the configuration directory.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/platform/dos_test_drive.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;

// Runs the built orvcfg program on the host and checks its output, its exit status and the file it
// leaves. run_piped() goes through the shell with all three standard streams redirected to scratch
// files, while Terminal starts the program on a pseudo-terminal and types keys as its questions
// appear. The fixture keeps the scratch files and drive C: in separate folders of one temporary
// tree, so that a test can check that the drive stayed empty.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs orvcfg with `arguments` through the shell, `input` on its standard input.
Outcome run_piped(const std::string& arguments, const std::string& input, const fs::path& scratch,
                  const std::string& environment = "") {
  const fs::path in = scratch / "stdin", out = scratch / "stdout", err = scratch / "stderr";
  // The temporary stream closes at the end of this statement, so the input is complete on disk
  // before the shell opens it.
  std::ofstream(in, std::ios::binary) << input;
  // `environment` stands before the program as shell assignments, which hold for this command
  // alone. Nothing is quoted, so the paths must hold no spaces or other characters special to the
  // shell.
  const std::string command = environment + " " + ORVCFG_PROGRAM + " " + arguments + " <" + in.string() + " >" +
                              out.string() + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  // The braces evaluate from left to right, and the files are read before they are removed below.
  Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  fs::remove(in);
  fs::remove(out);
  fs::remove(err);
  return o;
}

class OrvcfgProcess : public testing::Test {
 protected:
  dos_test::TempTree tree{"orvcfg_process"};
  fs::path scratch = tree.dir("scratch");
  fs::path drive = tree.dir("drive");
  // The orvane folder in this path is not made here, because some tests need it missing.
  fs::path file = drive / "orvane" / "orvtmp.dat";
};

TEST_F(OrvcfgProcess, AnswersFromAPipe) {
  fs::create_directory(drive / "orvane");
  // One byte answers the printer question; a line ends at LF, at CR, or at CR LF.
  const Outcome o = run_piped("--drive-c " + drive.string(), "2" "2A9\n" "2A8\r\n" "12\r" "6\n", scratch);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("Enter printer number (0,1,2,3) ? 2\r\n"), std::string::npos);
  EXPECT_NE(o.out.find("ERROR...Last two bits of interface base address must be zero. "), std::string::npos);
  const std::string bytes = slurp(file);
  ASSERT_EQ(bytes.size(), 42u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 0xA8);
  EXPECT_EQ(bytes[11], 12);
  EXPECT_EQ(bytes[22], 6);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[23]), 0x90);

  // The leading 0 answers the printer question by itself, leaving 300 as the base address.
  const Outcome again = run_piped("--drive-c " + drive.string(), "0300\n5\n5\n", scratch);
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(again.out.ends_with("ERROR...Can not create disk file orvtmp.dat. \r\n"));
  EXPECT_EQ(slurp(file), bytes);
}

TEST_F(OrvcfgProcess, AGivenDriveIsUsedAsItIs) {
  const Outcome o = run_piped("--drive-c " + drive.string(), "0300\n5\n5\n", scratch);
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.out.ends_with("ERROR...Can not create disk file orvtmp.dat. \r\n"));
  EXPECT_TRUE(fs::is_empty(drive)) << "no orvane folder is made in a drive given on the command line";
}

TEST_F(OrvcfgProcess, TheDefaultDriveIsMadeUnderTheConfigurationDirectory) {
  const fs::path config = tree.root() / "config";
  // The config folder does not exist yet; the program has to make the whole path, orvane included.
  const Outcome o = run_piped("", "1" "278\n7\n5\n", scratch, "XDG_CONFIG_HOME=" + config.string());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(slurp(config / "printhost" / "drive_c" / "orvane" / "orvtmp.dat").size(), 42u);

  const fs::path home = tree.root() / "home";
  fs::create_directory(home);
  // An empty XDG_CONFIG_HOME counts as unset, so the drive goes under .config in HOME.
  EXPECT_EQ(run_piped("", "1" "278\n7\n5\n", scratch, "XDG_CONFIG_HOME= HOME=" + home.string()).status, 0);
  EXPECT_TRUE(fs::exists(home / ".config" / "printhost" / "drive_c" / "orvane" / "orvtmp.dat"));
}

TEST_F(OrvcfgProcess, ABadCommandLineIsRefusedInOneLine) {
  const struct {
    std::string arguments;
    const char* said;
  } cases[] = {
      {"--drive " + drive.string(), "orvcfg: unexpected argument '--drive'; the only option is --drive-c DIR\n"},
      {"--drive-c", "orvcfg: --drive-c needs the folder that is drive C:\n"},
      {"--drive-c=", "orvcfg: --drive-c needs the folder that is drive C:\n"},
  };
  for (const auto& c : cases) {
    const Outcome o = run_piped(c.arguments, "", scratch);
    EXPECT_EQ(o.status, 2) << c.arguments;
    EXPECT_EQ(o.err, c.said) << c.arguments;
    // Empty standard output shows that the dialogue never began.
    EXPECT_EQ(o.out, "") << c.arguments;
  }
  EXPECT_TRUE(fs::is_empty(drive));
}

// A terminal: keys arrive one at a time, as typed, and the program must answer each.
class Terminal {
 public:
  explicit Terminal(const std::vector<std::string>& argv) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::vector<char*> args;
      // execv takes pointers to non-const characters but does not change the strings, so the cast
      // does no harm.
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Terminal() {
    if (master_ >= 0) ::close(master_);
    // After status() the child has been reaped and its number may belong to another process, so it
    // must not be killed then. A test that stops early still ends its program here.
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }

  // Reads what the program shows until `text` has appeared; false after a few seconds without it.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The search starts behind the last match, so an earlier question cannot satisfy a later wait.
    // Text split over two reads is still found, as `shown` keeps everything.
    while (shown.find(text, seen_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{master_, POLLIN, 0};
      // The short poll lets the deadline be checked even while the program shows nothing.
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      shown.append(buffer, static_cast<std::size_t>(n));
    }
    seen_ = shown.find(text, seen_) + text.size();
    return true;
  }
  void type(const std::string& keys) {
    for (char c : keys) {
      // A failed assertion here leaves type() alone; the calling test goes on.
      ASSERT_EQ(::write(master_, &c, 1), 1);
      ::usleep(2000);
    }
  }
  int status() {
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    // Tells the destructor that nothing is left to kill or wait for.
    waited_ = true;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string shown;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::size_t seen_ = 0;
  bool waited_ = false;
};

TEST_F(OrvcfgProcess, KeysTypedOnATerminal) {
  fs::create_directory(drive / "orvane");
  Terminal t({ORVCFG_PROGRAM, "--drive-c", drive.string()});
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.wait_for("Enter printer number (0,1,2,3) ? "));
  t.type("3");  // no Enter: the next question comes at once
  ASSERT_TRUE(t.wait_for("Enter interface base address in hexadecimal ? ")) << t.shown;
  // The literal is split because "\x7f8" would be read as one longer hex escape.
  t.type("2A9\x7f" "8\r");  // the terminal's Backspace takes back the 9
  ASSERT_TRUE(t.wait_for("Enter interface interrupt switch setting (3,4,5,7,10,11,12,15) ? ")) << t.shown;
  t.type("7\r");
  ASSERT_TRUE(t.wait_for("Enter DMA channel number switch setting (5,6,7) ? ")) << t.shown;
  t.type("5\r");
  EXPECT_EQ(t.status(), 0);
  // Rubbing out is a step back, a space over the 9 and another step back; then comes the 8.
  EXPECT_NE(t.shown.find("2A9\b \b8"), std::string::npos) << "the program echoes and rubs out itself";
  const std::string bytes = slurp(file);
  ASSERT_EQ(bytes.size(), 42u);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]), 0xA8);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[11], 7);
  EXPECT_EQ(bytes[22], 5);
}

}  // namespace
