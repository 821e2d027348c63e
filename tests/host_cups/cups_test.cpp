// The modules as CUPS printers: generated PPDs pass cupstestppd, and a private cupsd of the
// test's own prints pictures and PDFs through printhost-cups into files that hold what
// `printhost print` makes, and ends a cancelled job with the module's end of job.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened gives an empty string, so logs and outputs can be read before they
// exist.
std::string slurp(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Gives the command's exit status, or -1 when it did not exit normally, so a crash never looks
// like a plain error status.
int shell(const std::string& command) {
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The assignment in front sets the module path for this one command only. The arguments go to the
// shell as they are, so paths in them must not hold spaces.
std::string printhost(const std::string& arguments) {
  return "PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM " " + arguments;
}

bool module_built(const std::string& module) { return fs::exists(fs::path(MODULE_DIR) / (module + ".so")); }

// A folder others may enter: the filters run as the unprivileged user of cupsd.
fs::path open_dir(const fs::path& path, fs::perms perms = fs::perms::owner_all | fs::perms::group_read |
                                                            fs::perms::group_exec | fs::perms::others_read |
                                                            fs::perms::others_exec) {
  fs::create_directories(path);
  // Set explicitly because the mode of a new folder is cut down by the process's umask. A folder
  // that already exists is changed too.
  fs::permissions(path, perms);
  return path;
}

// The port field stays zero, which makes the kernel choose a free port at bind. getsockname then
// reads the choice back, and closing the socket frees the number for cupsd.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

// True as soon as something listens on the loopback port. The connection is closed again without
// sending anything.
bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A cupsd of the test's own: its configuration, spool and logs in a temporary folder, listening
// on a free loopback port, with file: devices allowed and printhost-cups among its filters.
class PrivateCups {
 public:
  // The order matters: folders and links first, then the two configuration files that name them,
  // then the daemon, and last the wait until it answers.
  explicit PrivateCups(const fs::path& dir) : dir_(open_dir(dir)), port_(free_port()) {
    const fs::path conf = open_dir(dir_ / "conf"), bin = open_dir(dir_ / "serverbin");
    // Everything but the filter folder is linked whole. That one must be a real folder here, so
    // that a filter can be added without touching the system's own.
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups"))
      if (entry.path().filename() != "filter") fs::create_symlink(entry.path(), bin / entry.path().filename());
    const fs::path filters = open_dir(bin / "filter");
    // Links each system filter by itself, since CUPS looks in only one filter folder and its
    // converters are needed beside printhost-cups.
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups/filter"))
      fs::create_symlink(entry.path(), filters / entry.path().filename());
    fs::create_symlink(FILTER_PROGRAM, filters / "printhost-cups");
    for (const char* d : {"spool", "cache", "state", "log"}) open_dir(dir_ / d);
    // Writable by everyone with the sticky bit, like /tmp, because cupsd and its filters run as
    // different users.
    open_dir(dir_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // well before cupsd reads it.
    std::ofstream(conf / "cupsd.conf") << "LogLevel debug\n"
                                       << "Listen 127.0.0.1:" << port_ << "\n"
                                       << "Browsing No\nWebInterface No\nDefaultAuthType None\n"
                                       << "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n</Limit>\n</Policy>\n"
                                       << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n";
    // Moves every folder cupsd writes to into the test's own. FileDevice is what allows the file:
    // devices add_queue sets up; without it lpadmin would be refused.
    std::ofstream(conf / "cups-files.conf") << "ServerRoot " << conf.string() << "\nServerBin " << bin.string()
                                            << "\nDataDir /usr/share/cups\nRequestRoot " << (dir_ / "spool").string()
                                            << "\nTempDir " << (dir_ / "tmp").string() << "\nCacheDir "
                                            << (dir_ / "cache").string() << "\nStateDir " << (dir_ / "state").string()
                                            << "\nErrorLog " << (dir_ / "log/error_log").string() << "\nAccessLog "
                                            << (dir_ / "log/access_log").string() << "\nPageLog "
                                            << (dir_ / "log/page_log").string() << "\nPrintcap " << (dir_ / "printcap").string() << "\nFileDevice Yes\n"
                                            << "SystemGroup root\nSandboxing Relaxed\n";
    // The -f option keeps cupsd in the foreground, so the child's process id stays that of the
    // daemon and the destructor can stop it. If exec fails, _exit ends the child without running
    // the test program's exit handlers a second time.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (conf / "cupsd.conf").c_str(), "-s", (conf / "cups-files.conf").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Polls every 50 ms for at most 20 seconds. Running out of time is not reported here; tests
    // that need the daemon check running() and show the log.
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (accepts(port_)) return;
      std::this_thread::sleep_for(50ms);
    }
  }
  ~PrivateCups() {
    // The check matters: kill with -1, the value after a failed fork, would signal every process
    // the user may signal. Waiting afterwards makes sure the daemon is gone before its folder is
    // removed.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool running() const { return pid_ > 0 && accepts(port_); }
  fs::path files_conf() const { return dir_ / "conf/cups-files.conf"; }
  std::string host() const { return "-h 127.0.0.1:" + std::to_string(port_); }
  std::string log() const { return slurp(dir_ / "log/error_log"); }

  fs::path ppd(const std::string& module) const { return dir_ / (module + ".ppd"); }

  // A queue for `module` whose device is a file; returns the file.
  fs::path add_queue(const std::string& module) {
    // The local name hides the method, hence this->ppd. The output folder is open to all users.
    const fs::path ppd = this->ppd(module), out = open_dir(dir_ / "out", fs::perms::all) / (module + ".prn");
    EXPECT_EQ(shell(printhost("ppd " + module + " -o " + ppd.string())), 0);
    // After -p, the -E option enables the queue and makes it accept jobs. The queue is named q_
    // and the module, the name print and wait_idle use.
    EXPECT_EQ(shell("lpadmin " + host() + " -p q_" + module + " -E -v file://" + out.string() + " -P " + ppd.string()), 0) << log();
    return out;
  }

  // Submits a job and waits until the queue has nothing left to do.
  void print(const std::string& module, const std::string& file, const std::string& options = "") {
    // Removes the output of an earlier job, so that a job which prints nothing cannot pass with
    // old bytes.
    fs::remove(dir_ / "out" / (module + ".prn"));
    EXPECT_EQ(shell("lp " + host() + " -d q_" + module + " " + options + " " + file + " >/dev/null"), 0);
    wait_idle(module);
  }
  void wait_idle(const std::string& module) {
    // lpstat -o lists the jobs still on the queue, so empty output means they are done. After 60
    // seconds a failure is recorded, but the test goes on.
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      if (shell("test -z \"$(lpstat " + host() + " -o q_" + module + " 2>/dev/null)\"") == 0) return;
      std::this_thread::sleep_for(100ms);
    }
    ADD_FAILURE() << "the job on q_" << module << " did not end";
  }

 private:
  fs::path dir_;
  int port_;
  pid_t pid_ = -1;
};

class Cups : public testing::Test {
 protected:
  void SetUp() override {
    // Without CUPS the tests are skipped rather than failed, since everything below needs its
    // commands.
    if (!fs::exists("/usr/sbin/cupsd") || shell("command -v lp lpadmin lpstat cancel cupstestppd >/dev/null") != 0)
      GTEST_SKIP() << "CUPS is not installed (make test installs cups, cups-client and cups-filters)";
    // The process id keeps test runs at the same time apart, and removing the folder clears what
    // an earlier process with the same id left.
    dir_ = fs::path(testing::TempDir()) / ("printhost_cups_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    open_dir(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // A PrivateCups is local to the test body, so its daemon has stopped by now. Errors while
    // removing are ignored, and setting the variable keeps the folder for a look at the logs.
    if (!std::getenv("PRINTHOST_KEEP_CUPS_TEST")) fs::remove_all(dir_, ignored);
  }
  // Runs printhost without CUPS and returns its stream, the reference the queue's output is
  // compared with. The file is written anew at each call, so the bytes are returned and not the
  // path.
  std::string printed(const std::string& module, const std::string& picture, const std::string& options) {
    const fs::path out = dir_ / "expected.prn";
    EXPECT_EQ(shell(printhost("print " + module + " " + picture + " -q -o " + out.string() + " " + options)), 0);
    return slurp(out);
  }
  fs::path dir_;
};

TEST_F(Cups, EveryGeneratedPpdPassesCupstestppd) {
  // With -R, cupstestppd looks for the PPD's filters under this root, so the folder copies the
  // system's layout and holds a link to the filter.
  const fs::path root = open_dir(dir_ / "root"), filters = dir_ / "root/usr/lib/cups/filter";
  fs::create_directories(filters);
  fs::create_symlink(FILTER_PROGRAM, filters / "printhost-cups");
  int checked = 0;
  // Takes every entry of the folder as a module and its stem as the name, so nothing else may lie
  // there.
  for (const auto& entry : fs::directory_iterator(MODULE_DIR)) {
    const std::string module = entry.path().stem().string();
    const fs::path ppd = dir_ / (module + ".ppd");
    ASSERT_EQ(shell(printhost("ppd " + module + " -o " + ppd.string())), 0) << module;
    // The first run is quiet and gives only the status. The message is built only on failure: the
    // comma runs the check again with its output in a file, then reads that file.
    EXPECT_EQ(shell("cupstestppd -q -R " + root.string() + " " + ppd.string()), 0)
        << module << ":\n" << (shell("cupstestppd -R " + root.string() + " " + ppd.string() + " >" + (dir_ / "why").string()), slurp(dir_ / "why"));
    ++checked;
  }
  // An empty module folder would otherwise pass without checking anything.
  EXPECT_GT(checked, 0);
}

// Three kinds of module: single-pass, separation, and a banded or direct-port one where built.
std::vector<std::string> queue_modules() {
  // The first two are taken without looking, so they must be built. Of the others only the first
  // one found is added, which makes two or three queues.
  std::vector<std::string> modules{"drv_jx730", "drv_sep300_4paper"};
  for (const char* third : {"drv_band4g", "drv_contone_fs", "drv_dotmatrix", "drv_paintjet"})
    if (module_built(third)) {
      modules.push_back(third);
      break;
    }
  return modules;
}

TEST_F(Cups, PicturesAndPdfsPrintAsPrinthostPrintsThem) {
  PrivateCups cups(dir_ / "cups");
  ASSERT_TRUE(cups.running()) << cups.log();
  const std::string png = std::string(SAMPLES_DIR) + "/chart.png";
  const fs::path pdf = dir_ / "page.pdf", ps = dir_ / "page.ps";
  // A blue and a red rectangle on one page. The temporary stream closes the file before ps2pdf
  // reads it.
  std::ofstream(ps) << "%!PS\n0 0 1 setrgbcolor 72 72 200 300 rectfill 1 0 0 setrgbcolor 300 400 150 150 rectfill showpage\n";
  ASSERT_EQ(shell("ps2pdf " + ps.string() + " " + pdf.string()), 0);

  for (const std::string& module : queue_modules()) {
    SCOPED_TRACE(module);
    const fs::path out = cups.add_queue(module);
    cups.print(module, png, "-o printhostDither=NewsprintDither");
    // NewsprintDither in the PPD and newsprint on the command line are the same choice, so the two
    // streams must agree byte for byte.
    EXPECT_EQ(slurp(out), printed(module, png, "--dither newsprint")) << cups.log();

    // A PDF goes through CUPS's own converters to raster; the filter prints the page CUPS made,
    // which the filter alone gives again from the same raster.
    cups.print(module, pdf.string());
    const std::string from_queue = slurp(out);
    // Two empty streams would also be equal, so this makes sure the later comparison has a page to
    // compare.
    EXPECT_GT(from_queue.size(), 100u) << cups.log();
    const fs::path raster = dir_ / "page.ras", ppd = cups.ppd(module);
    // Stops at CUPS raster, the form in which the filter received the page from the queue. The
    // same PPD is used so that page size and resolution match.
    ASSERT_EQ(shell("cupsfilter -p " + ppd.string() + " -m application/vnd.cups-raster " + pdf.string() + " >" +
                    raster.string() + " 2>/dev/null"),
              0);
    const fs::path direct = dir_ / "direct.prn";
    // Calls the filter as cupsd does: the PPD in the environment, then job number, user, title,
    // copies, options and file. The quotes pass the empty options as an argument of their own;
    // without them the file would move into their place.
    ASSERT_EQ(shell("PPD=" + ppd.string() + " " FILTER_PROGRAM " 1 user title 1 '' " + raster.string() + " >" +
                    direct.string() + " 2>/dev/null"),
              0);
    EXPECT_EQ(from_queue, slurp(direct));
  }
}

// cupsfilter with the PPD's own filters gives what printhost print gives, for every module that
// prints.
TEST_F(Cups, CupsfilterOnEveryPpdGivesTheModulesStream) {
  PrivateCups cups(dir_ / "cups");  // its configuration names the filter folder
  const std::string png = std::string(SAMPLES_DIR) + "/chart.png";
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(MODULE_DIR)) {
    const std::string module = entry.path().stem().string();
    const fs::path expected = dir_ / "expected.prn", got = dir_ / "cupsfilter.prn", ppd = dir_ / (module + ".ppd");
    // A module that cannot print this picture on its own gives no reference, so it is passed over
    // rather than counted as a failure.
    if (shell(printhost("print " + module + " " + png + " -q -o " + expected.string() + " 2>/dev/null")) != 0) continue;
    ASSERT_EQ(shell(printhost("ppd " + module + " -o " + ppd.string())), 0);
    // The type printer/ and the module's name asks for the whole chain down to the printer's
    // bytes, and -c points to the private configuration, where printhost-cups is among the
    // filters.
    EXPECT_EQ(shell("cupsfilter -e -c " + cups.files_conf().string() + " -p " + ppd.string() + " -m printer/" + module + " " +
                    png + " >" + got.string() + " 2>/dev/null"),
              0)
        << module;
    // A plain true or false keeps the binary streams out of the failure message, which EXPECT_EQ
    // would print.
    EXPECT_TRUE(slurp(got) == slurp(expected)) << module << ": cupsfilter's stream differs from printhost print's";
    ++compared;
  }
  // Because modules may be passed over, at least three must really have been compared.
  EXPECT_GT(compared, 2);
}

TEST_F(Cups, ACancelledJobEndsWithTheModulesEndOfJob) {
  if (!module_built("drv_sep300_4paper")) GTEST_SKIP() << "drv_sep300_4paper is not built";
  PrivateCups cups(dir_ / "cups");
  ASSERT_TRUE(cups.running()) << cups.log();
  const fs::path out = cups.add_queue("drv_sep300_4paper");
  const std::string png = std::string(SAMPLES_DIR) + "/chart.png";
  // One whole copy in the colour choice the job below asks for as 4ColorOutput. Its length is the
  // measure for the checks on the cancelled stream.
  const std::string one_copy = printed("drv_sep300_4paper", png, "--color 4");
  // 200 copies give the cancel time to arrive while the job is printing. It is submitted directly
  // because print() would wait for the end.
  ASSERT_EQ(shell("lp " + cups.host() + " -d q_drv_sep300_4paper -n 200 -o ColorModel=4ColorOutput " + png + " >/dev/null"), 0);
  // Cancel in the middle of the second copy.
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    std::error_code ec;
    if (fs::file_size(out, ec) > one_copy.size() + one_copy.size() / 3) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(shell("cancel " + cups.host() + " -a q_drv_sep300_4paper"), 0);
  // The filter still has to send the module's closing bytes after the cancel, so the file is read
  // only once the queue is empty.
  cups.wait_idle("drv_sep300_4paper");
  const std::string stream = slurp(out);
  ASSERT_GT(stream.size(), one_copy.size()) << cups.log();
  EXPECT_EQ(stream.substr(0, one_copy.size()), one_copy) << "the first copy is whole";
  // 200 full copies would be exactly this long, so a shorter stream shows that the cancel cut the
  // job.
  EXPECT_LT(stream.size(), one_copy.size() * 200) << "the job ran to its end";
  EXPECT_EQ(stream.substr(stream.size() - 2), std::string("\x1B\x35", 2)) << "the last copy ends with ESC 5";
}

TEST_F(Cups, RefusedOptionsAndBrokenInputSayWhyWithError) {
  const fs::path ppd = dir_ / "jx730.ppd";
  ASSERT_EQ(shell(printhost("ppd drv_jx730 -o " + ppd.string())), 0);
  const fs::path broken = dir_ / "broken.png";
  {
    // The first half keeps the PNG signature, so the file is recognised as a PNG and fails only
    // when its data runs out.
    const std::string png = slurp(std::string(SAMPLES_DIR) + "/chart.png");
    std::ofstream(broken, std::ios::binary) << png.substr(0, png.size() / 2);
  }
  const fs::path raster = dir_ / "short.ras";
  // Starts with the raster format's sync word, but the 100 zero bytes after it are far fewer than
  // a page header needs.
  std::ofstream(raster, std::ios::binary) << "RaS2" << std::string(100, '\0');
  // Holds the text each run must write to stderr. The refused options name the option and, in two
  // cases, the full list of choices; for the damaged files only the ERROR: prefix is asked for.
  struct Case {
    std::string options, input, says;
  } cases[] = {
      {"printhostDither=Bogus", std::string(SAMPLES_DIR) + "/chart.png", "ERROR: option printhostDither=Bogus"},
      {"printhostContrast=150", std::string(SAMPLES_DIR) + "/chart.png",
       "ERROR: option printhostContrast=150: not offered (choose from 0 to 99)\n"},
      {"ColorModel=Purple", std::string(SAMPLES_DIR) + "/chart.png",
       "ERROR: option ColorModel=Purple: not offered (choose from FullColorOutput, BlackAndWhiteOutput, BlackWithUndercolor)\n"},
      {"", broken.string(), "ERROR: "},
      {"", raster.string(), "ERROR: "},
  };
  for (const auto& c : cases) {
    const fs::path err = dir_ / "err";
    // The filter runs alone, without a cupsd. Exactly 1 is required, because a crash would give -1
    // and a program that cannot be found 127.
    EXPECT_EQ(shell("PPD=" + ppd.string() + " " FILTER_PROGRAM " 1 user title 1 '" + c.options + "' " + c.input + " >/dev/null 2>" +
                    err.string()),
              1)
        << c.options << " " << c.input;
    // Searches for the text anywhere, since the filter may write other lines to stderr as well.
    EXPECT_NE(slurp(err).find(c.says), std::string::npos) << slurp(err);
  }
}

}  // namespace
