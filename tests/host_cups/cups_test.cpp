// The modules as CUPS printers: generated PPDs pass cupstestppd, and a private cupsd of the
// test's own prints pictures and PDFs through printhost-cups into files that hold what
// `printhost print` makes, and ends a cancelled job with the module's end of job.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::shell;
using namespace std::chrono_literals;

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

// The user cupsd runs filters as: lp when the tests run as root, else the tests' own user.
struct CupsUser {
  std::string name;
  uid_t uid;
  gid_t gid;
};

std::optional<CupsUser> cups_user() {
  if (::geteuid() != 0) return CupsUser{"the tests' own user", ::geteuid(), ::getegid()};
  const passwd* lp = ::getpwnam("lp");
  if (!lp) return std::nullopt;
  return CupsUser{"lp", lp->pw_uid, lp->pw_gid};
}

// True when `user` may `mode` (access(2) bits) `path`: asked in a child that has become the user.
bool user_can(const CupsUser& user, const fs::path& path, int mode) {
  if (::geteuid() != 0) return ::access(path.c_str(), mode) == 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(2);
    ::_exit(::access(path.c_str(), mode) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using test_support::accepts;
using test_support::free_port;

// Copies the filter and the modules into `prefix` as `make install` lays them out, for every
// user to read and run: the filter finds the modules beside it, and nothing it runs lies in the
// build tree, which may be in a folder the CUPS user cannot enter.
fs::path install_filter(const fs::path& prefix) {
  const auto program = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                       fs::perms::others_exec;
  const fs::path filters = open_dir(prefix / "lib/cups/filter"), modules = prefix / "lib/printhost/modules";
  open_dir(prefix / "lib");
  open_dir(prefix / "lib/printhost");
  open_dir(modules);
  const fs::path filter = filters / "printhost-cups";
  fs::copy_file(FILTER_PROGRAM, filter);
  fs::permissions(filter, program);
  for (const auto& entry : fs::directory_iterator(MODULE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("drv_") || entry.path().extension() != ".so") continue;
    fs::copy_file(entry.path(), modules / name);
    fs::permissions(modules / name, program);
  }
  return filter;
}

// A cupsd of the test's own: its configuration, spool and logs in a temporary folder, listening
// on a free loopback port, with file: devices allowed and a copy of printhost-cups, installed in
// the folder, among the system's filters. `unusable()` says why it could not be set up.
class PrivateCups {
 public:
  PrivateCups(const fs::path& dir, const CupsUser& user) : dir_(open_dir(dir)) {
    const fs::path filter = install_filter(dir_ / "install");
    for (const auto& [path, mode] : {std::pair{filter, X_OK}, std::pair{dir_ / "install/lib/printhost/modules", R_OK | X_OK}})
      if (!user_can(user, path, mode)) {
        unusable_ = "the CUPS user (" + user.name + ") cannot use " + path.string();
        return;
      }
    const fs::path conf = open_dir(dir_ / "conf"), bin = open_dir(dir_ / "serverbin");
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups"))
      if (entry.path().filename() != "filter") fs::create_symlink(entry.path(), bin / entry.path().filename());
    // The system's filters, but for a printhost-cups installed there: the copy of this build.
    const fs::path filters = open_dir(bin / "filter");
    for (const auto& entry : fs::directory_iterator("/usr/lib/cups/filter"))
      if (entry.path().filename() != "printhost-cups") fs::create_symlink(entry.path(), filters / entry.path().filename());
    fs::create_symlink(filter, filters / "printhost-cups");
    for (const char* d : {"spool", "cache", "state", "log"}) open_dir(dir_ / d);
    open_dir(dir_ / "tmp", fs::perms::all | fs::perms::sticky_bit);
    std::ofstream(conf / "cups-files.conf") << "ServerRoot " << conf.string() << "\nServerBin " << bin.string()
                                            << "\nDataDir /usr/share/cups\nRequestRoot " << (dir_ / "spool").string()
                                            << "\nTempDir " << (dir_ / "tmp").string() << "\nCacheDir "
                                            << (dir_ / "cache").string() << "\nStateDir " << (dir_ / "state").string()
                                            << "\nErrorLog " << (dir_ / "log/error_log").string() << "\nAccessLog "
                                            << (dir_ / "log/access_log").string() << "\nPageLog "
                                            << (dir_ / "log/page_log").string() << "\nPrintcap " << (dir_ / "printcap").string() << "\nFileDevice Yes\n"
                                            << "SystemGroup root\nSandboxing Relaxed\n";
    // As root, cupsd runs filters as the user whose access was checked above.
    if (const group* g = ::geteuid() == 0 ? ::getgrgid(user.gid) : nullptr)
      std::ofstream(conf / "cups-files.conf", std::ios::app) << "User " << user.name << "\nGroup " << g->gr_name << "\n";
    // The port is asked of the kernel and let go before cupsd binds it; should another process
    // take it in between, cupsd says so in its log and starts again on another.
    for (int attempt = 0; attempt < 5 && !start(conf); ++attempt) stop();
  }
  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;
  ~PrivateCups() {
    if (http_) httpClose(http_);
    stop();
  }

  const std::string& unusable() const { return unusable_; }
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

  // Submits a job with lp; its id, or 0 when lp refused it.
  int submit(const std::string& module, const std::string& file, const std::string& options = "") {
    const fs::path said = dir_ / "lp.out";
    if (shell("lp " + host() + " -d q_" + module + " " + options + " " + file + " >" + said.string()) != 0) return 0;
    // "request id is q_MODULE-ID (1 file(s))"
    const std::string text = slurp(said), request = "request id is q_" + module + "-";
    const std::size_t at = text.find(request);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + request.size());
  }

  // Submits a job and waits until it is done.
  testing::AssertionResult print(const std::string& module, const std::string& file, const std::string& options = "") {
    fs::remove(dir_ / "out" / (module + ".prn"));
    const int job = submit(module, file, options);
    if (job == 0) return testing::AssertionFailure() << "lp refused the job for q_" << module << "\n" << slurp(dir_ / "lp.out");
    return wait_job(module, job, IPP_JSTATE_COMPLETED);
  }

  // What CUPS says of the job: its job-state (0 when it cannot be asked).
  int job_state(int job) {
    if (!http_)
      http_ = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http_) return 0;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t* response = cupsDoRequest(http_, request, "/");
    ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
    const int value = state ? ippGetInteger(state, 0) : 0;
    ippDelete(response);
    return value;
  }

  // Waits until the job ends, which should be in `expected` (completed, or cancelled for a job
  // the test cancels). A job CUPS stopped or aborted fails at once with what the log says of it.
  testing::AssertionResult wait_job(const std::string& module, int job, ipp_jstate_t expected) {
    int state = 0;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      state = job_state(job);
      if (state == expected) return testing::AssertionSuccess();
      if (state == IPP_JSTATE_STOPPED || state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED ||
          state == IPP_JSTATE_COMPLETED || state == IPP_JSTATE_HELD)
        break;
      std::this_thread::sleep_for(50ms);
    }
    return testing::AssertionFailure() << "job " << job << " on q_" << module << " "
                                       << (state == IPP_JSTATE_STOPPED     ? "was stopped"
                                           : state == IPP_JSTATE_ABORTED   ? "was aborted"
                                           : state == IPP_JSTATE_CANCELED  ? "was cancelled"
                                           : state == IPP_JSTATE_COMPLETED ? "completed"
                                           : state == IPP_JSTATE_HELD      ? "is held"
                                                                           : "did not end")
                                       << "; the error log says of it:\n"
                                       << job_log(job);
  }

  // The lines of the error log about `job`, but for the debugging ones other than the filters'.
  std::string job_log(int job) const {
    const std::string tag = "[Job " + std::to_string(job) + "]";
    std::vector<std::string> lines;
    std::istringstream in(log());
    for (std::string line; std::getline(in, line);)
      if (line.find(tag) != std::string::npos &&
          (line[0] != 'D' || line.find("printhost-cups") != std::string::npos || line.find("execv") != std::string::npos ||
           line.find("ERROR:") != std::string::npos || line.find("status") != std::string::npos))
        lines.push_back(line);
    std::string text;
    for (std::size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i) text += lines[i] + "\n";
    return text.empty() ? "(nothing; the whole log is " + (dir_ / "log/error_log").string() + ")\n" : text;
  }

 private:
  // Starts cupsd on a free port; false when it could not take the port.
  bool start(const fs::path& conf) {
    port_ = free_port();
    std::ofstream(conf / "cupsd.conf") << "LogLevel debug\n"
                                       << "Listen 127.0.0.1:" << port_ << "\n"
                                       << "Browsing No\nWebInterface No\nDefaultAuthType None\n"
                                       << "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n</Limit>\n</Policy>\n"
                                       << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n";
    fs::remove(dir_ / "log/error_log");
    const pid_t test = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // cupsd ends with the test process, also when that is killed (and before it started).
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != test) ::_exit(127);
      ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (conf / "cupsd.conf").c_str(), "-s", (conf / "cups-files.conf").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const std::string listening = "Listening to 127.0.0.1:" + std::to_string(port_);
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      const std::string said = log();
      if (said.find("Unable to bind socket for address 127.0.0.1:" + std::to_string(port_)) != std::string::npos) return false;
      if (said.find(listening) != std::string::npos && accepts(port_)) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(50ms);
    }
    return true;  // running() tells
  }
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  fs::path dir_;
  std::string unusable_;
  int port_ = 0;
  pid_t pid_ = -1;
  http_t* http_ = nullptr;
};

class Cups : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/sbin/cupsd") || shell("command -v lp lpadmin lpstat cancel cupstestppd >/dev/null") != 0)
      GTEST_SKIP() << "CUPS is not installed (make test installs cups, cups-client and cups-filters)";
    user_ = cups_user();
    // The folder of the private cupsd is in a directory the CUPS user can enter.
    test_support::ProcessFolder* shared = test_support::shared_process_folder();
    if (!user_)
      cannot_ = "there is no user lp for cupsd to run filters as";
    else if (!shared)
      cannot_ = "no temporary directory (TMPDIR, /tmp, /var/tmp) lets every user in, the CUPS user (" + user_->name + ") too";
    scratch_.emplace("cups", shared ? *shared : test_support::process_folder());
    dir_ = open_dir(scratch_->path());
    // The CUPS commands read the user's lpoptions and client.conf, in the home folder and the
    // server root: give them folders of the test's own.
    const fs::path home = open_dir(dir_ / "home");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("CUPS_SERVERROOT", open_dir(dir_ / "client").c_str(), 1);
    for (const char* name : {"CUPS_SERVER", "CUPS_USER", "CUPS_ENCRYPTION", "PRINTER", "LPDEST"}) ::unsetenv(name);
  }
  void TearDown() override {
    cups_.reset();
    if (scratch_ && std::getenv("PRINTHOST_KEEP_CUPS_TEST")) {
      scratch_->keep();
      std::printf("kept %s\n", dir_.c_str());
    }
    scratch_.reset();
  }
  // A private cupsd, or null with the reason in cannot_ when one cannot be set up here.
  PrivateCups* start_cups() {
    if (!cannot_.empty()) return nullptr;
    cups_ = std::make_unique<PrivateCups>(dir_ / "cups", *user_);
    if (!cups_->unusable().empty()) {
      cannot_ = cups_->unusable();
      cups_.reset();
    }
    return cups_.get();
  }
  std::string printed(const std::string& module, const std::string& picture, const std::string& options) {
    const fs::path out = dir_ / "expected.prn";
    EXPECT_EQ(shell(printhost("print " + module + " " + picture + " -q -o " + out.string() + " " + options)), 0);
    return slurp(out);
  }
  std::optional<CupsUser> user_;
  std::string cannot_;
  std::optional<test_support::ScratchDir> scratch_;
  std::unique_ptr<PrivateCups> cups_;
  fs::path dir_;
};

// A page of test pattern: gradients across and down with a few hard edges, as light values.
struct Page {
  unsigned width, height;
  bool grey;
  std::uint8_t red(unsigned x, unsigned) const { return static_cast<std::uint8_t>((x * 255) / width); }
  std::uint8_t green(unsigned, unsigned y) const { return static_cast<std::uint8_t>((y * 255) / height); }
  std::uint8_t blue(unsigned x, unsigned y) const { return ((x / 16 + y / 16) % 2) ? 230 : 20; }
  std::uint8_t light(unsigned x, unsigned y) const {
    return static_cast<std::uint8_t>((red(x, y) * 3 + green(x, y) * 6 + blue(x, y)) / 10);
  }
};

// The pages as CUPS raster, made with the CUPS raster API.
void write_raster(const fs::path& path, const std::vector<Page>& pages) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
  for (const Page& page : pages) {
    cups_page_header2_t h{};
    h.cupsWidth = page.width;
    h.cupsHeight = page.height;
    h.HWResolution[0] = h.HWResolution[1] = 100;
    h.cupsBitsPerColor = 8;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = page.grey ? CUPS_CSPACE_W : CUPS_CSPACE_SRGB;
    h.cupsNumColors = page.grey ? 1 : 3;
    h.cupsBitsPerPixel = page.grey ? 8 : 24;
    h.cupsBytesPerLine = page.width * (page.grey ? 1 : 3);
    ASSERT_TRUE(cupsRasterWriteHeader2(raster, &h));
    std::vector<unsigned char> line(h.cupsBytesPerLine);
    for (unsigned y = 0; y < page.height; ++y) {
      for (unsigned x = 0; x < page.width; ++x) {
        if (page.grey) {
          line[x] = page.light(x, y);
        } else {
          line[3 * x] = page.red(x, y);
          line[3 * x + 1] = page.green(x, y);
          line[3 * x + 2] = page.blue(x, y);
        }
      }
      ASSERT_EQ(cupsRasterWritePixels(raster, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
    }
  }
  cupsRasterClose(raster);
  ::close(fd);
}

// The same page as a binary PPM, grey written as equal red, green and blue.
void write_ppm(const fs::path& path, const Page& page) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << page.width << " " << page.height << "\n255\n";
  for (unsigned y = 0; y < page.height; ++y)
    for (unsigned x = 0; x < page.width; ++x) {
      const char rgb[3] = {static_cast<char>(page.grey ? page.light(x, y) : page.red(x, y)),
                           static_cast<char>(page.grey ? page.light(x, y) : page.green(x, y)),
                           static_cast<char>(page.grey ? page.light(x, y) : page.blue(x, y))};
      out.write(rgb, 3);
    }
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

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
  PrivateCups* started = start_cups();
  if (!started) GTEST_SKIP() << cannot_;
  PrivateCups& cups = *started;
  ASSERT_TRUE(cups.running()) << cups.log();
  const std::string png = std::string(SAMPLES_DIR) + "/chart.png";
  const fs::path pdf = dir_ / "page.pdf", ps = dir_ / "page.ps";
  std::ofstream(ps) << "%!PS\n0 0 1 setrgbcolor 72 72 200 300 rectfill 1 0 0 setrgbcolor 300 400 150 150 rectfill showpage\n";
  ASSERT_EQ(shell("ps2pdf " + ps.string() + " " + pdf.string()), 0);

  for (const std::string& module : queue_modules()) {
    SCOPED_TRACE(module);
    const fs::path out = cups.add_queue(module);
    ASSERT_TRUE(cups.print(module, png, "-o printhostDither=NewsprintDither"));
    EXPECT_EQ(slurp(out), printed(module, png, "--dither newsprint")) << cups.log();

    // A PDF goes through CUPS's own converters to raster; the filter prints the page CUPS made,
    // which the filter alone gives again from the same raster.
    ASSERT_TRUE(cups.print(module, pdf.string()));
    const std::string from_queue = slurp(out);
    EXPECT_GT(from_queue.size(), 100u) << cups.log();
    const fs::path raster = dir_ / "page.ras", ppd = cups.ppd(module);
    ASSERT_EQ(shell("cupsfilter -p " + ppd.string() + " -m application/vnd.cups-raster " + pdf.string() + " >" +
                    raster.string() + " 2>/dev/null"),
              0);
    const fs::path direct = dir_ / "direct.prn";
    ASSERT_EQ(shell("PPD=" + ppd.string() + " " FILTER_PROGRAM " 1 user title 1 '' " + raster.string() + " >" +
                    direct.string() + " 2>/dev/null"),
              0);
    EXPECT_EQ(from_queue, slurp(direct));
  }
}

// cupsfilter with the PPD's own filters gives what printhost print gives, for every module that
// prints.
TEST_F(Cups, CupsfilterOnEveryPpdGivesTheModulesStream) {
  PrivateCups* cups = start_cups();  // its configuration names the filter folder
  if (!cups) GTEST_SKIP() << cannot_;
  const std::string png = std::string(SAMPLES_DIR) + "/chart.png";
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(MODULE_DIR)) {
    const std::string module = entry.path().stem().string();
    const fs::path expected = dir_ / "expected.prn", got = dir_ / "cupsfilter.prn", ppd = dir_ / (module + ".ppd");
    if (shell(printhost("print " + module + " " + png + " -q -o " + expected.string() + " 2>/dev/null")) != 0) continue;
    ASSERT_EQ(shell(printhost("ppd " + module + " -o " + ppd.string())), 0);
    EXPECT_EQ(shell("cupsfilter -e -c " + cups->files_conf().string() + " -p " + ppd.string() + " -m printer/" + module + " " +
                    png + " >" + got.string() + " 2>/dev/null"),
              0)
        << module;
    EXPECT_TRUE(slurp(got) == slurp(expected)) << module << ": cupsfilter's stream differs from printhost print's";
    ++compared;
  }
  EXPECT_GT(compared, 2);
}

// The filter alone, as CUPS runs it, with a TMPDIR under a plain file: nothing can be made there,
// so the filter prints without writing anything to disk.
class Filter : public Cups {
 protected:
  void SetUp() override {
    Cups::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::ofstream(dir_ / "not_a_folder") << "x";
    for (const std::string module : {"drv_jx730", "drv_sep300_4paper"})
      ASSERT_EQ(shell(printhost("ppd " + module + " -o " + (dir_ / (module + ".ppd")).string())), 0);
  }
  // How the filter gets its input: a file named on its command line, the file as standard input,
  // or standard input from a pipe.
  enum class From { argument, redirection, pipe };
  // Runs the filter on `input`; returns its stream and leaves what it said in `said`.
  std::string filter(const std::string& module, int copies, const fs::path& input, From from, std::string& said) {
    const fs::path out = dir_ / "filter.prn", err = dir_ / "filter.err";
    const std::string feed = from == From::pipe ? "cat " + input.string() + " | " : "";
    const std::string argument = from == From::argument ? input.string() : from == From::redirection ? "<" + input.string() : "";
    const int status = shell(feed + "PPD=" + (dir_ / (module + ".ppd")).string() + " TMPDIR=" +
                             (dir_ / "not_a_folder/tmp").string() + " " FILTER_PROGRAM " 1 user title " +
                             std::to_string(copies) + " '' " + argument + " >" + out.string() + " 2>" + err.string());
    said = slurp(err);
    EXPECT_EQ(status, 0) << said;
    return slurp(out);
  }
  // What printhost print makes of each page as a picture, one after the other, each at the
  // printed size given for it ("WxH").
  std::string printed_pages(const std::string& module, const std::vector<Page>& pages, const std::vector<std::string>& sizes) {
    std::string stream;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      write_ppm(dir_ / "page.ppm", pages[i]);
      stream += printed(module, (dir_ / "page.ppm").string(), "--size " + sizes.at(i));
    }
    return stream;
  }
};

TEST_F(Filter, PrintsRasterPagesAsPrinthostPrintsThemWithoutADiskToWriteTo) {
  // The pages are made at 100 dpi: each prints at its size on paper in the module's dots
  // (drv_jx730 180 dpi on 1350 x 1800 dots, drv_sep300_4paper 300 dpi on 3184 x 4471), fitted
  // to the page where it is larger.
  struct Case {
    std::string module;
    std::vector<Page> pages;
    std::vector<std::string> sizes;
  } cases[] = {
      {"drv_jx730", {{300, 200, false}}, {"540x360"}},
      {"drv_jx730", {{240, 180, true}}, {"432x324"}},
      {"drv_jx730", {{4000, 300, false}}, {"1350x101"}},  // resampled to what the module takes
      {"drv_sep300_4paper", {{320, 240, false}}, {"960x720"}},
      {"drv_sep300_4paper", {{200, 150, true}, {3000, 500, false}}, {"600x450", "3183x531"}},  // pages of their own sizes, within the room the walks leave
  };
  const fs::path raster = dir_ / "pages.ras";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module + ", " + std::to_string(c.pages.size()) + " page(s), the first " + std::to_string(c.pages[0].width) +
                 " x " + std::to_string(c.pages[0].height) + (c.pages[0].grey ? " grey" : " RGB"));
    write_raster(raster, c.pages);
    const std::string expected = printed_pages(c.module, c.pages, c.sizes);
    ASSERT_GT(expected.size(), 100u);
    for (const From from : {From::argument, From::redirection, From::pipe}) {
      SCOPED_TRACE(static_cast<int>(from));
      std::string said;
      EXPECT_TRUE(filter(c.module, 1, raster, from, said) == expected) << said;
      EXPECT_EQ(count(said, "PAGE: "), c.pages.size()) << said;
    }
  }
}

TEST_F(Filter, CopiesComeFromOneModuleLoadAndOnePageInMemory) {
  const fs::path raster = dir_ / "page.ras";
  const fs::path png = fs::path(SAMPLES_DIR) / "chart.png";
  write_raster(raster, {{300, 200, false}});
  struct Case {
    std::string module;
    fs::path input;
    From from;
  } cases[] = {
      {"drv_jx730", raster, From::argument},
      {"drv_sep300_4paper", raster, From::pipe},
      {"drv_jx730", png, From::pipe},  // a picture on standard input, held in memory
      {"drv_sep300_4paper", png, From::argument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module + " " + c.input.filename().string());
    // The 100 dpi page prints at its size on paper.
    const std::string one = c.input == png ? printed(c.module, png.string(), "")
                                           : printed_pages(c.module, {{300, 200, false}},
                                                           {c.module == "drv_jx730" ? "540x360" : "900x600"});
    std::string said;
    const std::string stream = filter(c.module, 20, c.input, c.from, said);
    EXPECT_EQ(count(said, "DEBUG: printhost-cups: " + c.module + " loaded and described"), 1u) << said;
    EXPECT_EQ(count(said, "PAGE: 1 1"), 20u) << said;
    ASSERT_EQ(stream.size(), one.size() * 20);
    for (int copy = 0; copy < 20; ++copy)
      EXPECT_TRUE(stream.compare(one.size() * copy, one.size(), one) == 0) << "copy " << copy + 1 << " is not the first";
  }
}

// A page cut short is found while it prints: the job ends through EndJob and says where.
TEST_F(Filter, ARasterPageThatEndsEarlySaysWhereWithError) {
  const fs::path raster = dir_ / "page.ras", cut = dir_ / "cut.ras", err = dir_ / "err";
  write_raster(raster, {{300, 200, false}});
  const std::string whole = slurp(raster);
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
  EXPECT_EQ(shell("PPD=" + (dir_ / "drv_jx730.ppd").string() + " " FILTER_PROGRAM " 1 user title 3 '' " + cut.string() +
                  " >/dev/null 2>" + err.string()),
            1);
  EXPECT_NE(slurp(err).find("ERROR: raster page 1 ends at line "), std::string::npos) << slurp(err);
  EXPECT_EQ(count(slurp(err), "PAGE: "), 0u) << slurp(err);
}

TEST_F(Cups, ACancelledJobEndsWithTheModulesEndOfJob) {
  if (!module_built("drv_sep300_4paper")) GTEST_SKIP() << "drv_sep300_4paper is not built";
  PrivateCups* started = start_cups();
  if (!started) GTEST_SKIP() << cannot_;
  PrivateCups& cups = *started;
  ASSERT_TRUE(cups.running()) << cups.log();
  const fs::path out = cups.add_queue("drv_sep300_4paper");
  const std::string png = std::string(SAMPLES_DIR) + "/chart.png";
  const std::string one_copy = printed("drv_sep300_4paper", png, "--color 4");
  const int job = cups.submit("drv_sep300_4paper", png, "-n 200 -o ColorModel=4ColorOutput");
  ASSERT_NE(job, 0);
  // Cancel in the middle of the second copy.
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    std::error_code ec;
    if (fs::file_size(out, ec) > one_copy.size() + one_copy.size() / 3) break;
    const int state = cups.job_state(job);
    ASSERT_TRUE(state != IPP_JSTATE_STOPPED && state != IPP_JSTATE_ABORTED && state != IPP_JSTATE_COMPLETED)
        << "job " << job << " ended before it was cancelled; the error log says of it:\n" << cups.job_log(job);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(shell("cancel " + cups.host() + " -a q_drv_sep300_4paper"), 0);
  ASSERT_TRUE(cups.wait_job("drv_sep300_4paper", job, IPP_JSTATE_CANCELED));
  const std::string stream = slurp(out);
  ASSERT_GT(stream.size(), one_copy.size()) << cups.log();
  EXPECT_EQ(stream.substr(0, one_copy.size()), one_copy) << "the first copy is whole";
  EXPECT_LT(stream.size(), one_copy.size() * 200) << "the job ran to its end";
  EXPECT_EQ(stream.substr(stream.size() - 2), std::string("\x1B\x35", 2)) << "the last copy ends with ESC 5";
}

// drv_orvane through a queue: the filter runs as CUPS's user, with no drive C: of anyone's, and
// prints with the card settings of the queue's PPD, the defaults or what lpadmin -o made them.
TEST_F(Cups, TheCardPrinterPrintsThroughAQueueWithThePpdsCardSettings) {
  if (!module_built("drv_orvane")) GTEST_SKIP() << "drv_orvane is not built";
  PrivateCups* started = start_cups();
  if (!started) GTEST_SKIP() << cannot_;
  PrivateCups& cups = *started;
  ASSERT_TRUE(cups.running()) << cups.log();
  const fs::path out = cups.add_queue("drv_orvane");
  const std::string png = std::string(SAMPLES_DIR) + "/chart.png";
  struct Case {
    std::string lpadmin_options, orvcfg_answers;
  } cases[] = {
      {"", "02A8\n10\n5\n"},
      {"-o printhostCardBase=300 -o printhostCardInterrupt=11 -o printhostCardPrinter=1", "1300\n11\n5\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lpadmin_options);
    if (!c.lpadmin_options.empty()) {
      ASSERT_EQ(shell("lpadmin " + cups.host() + " -p q_drv_orvane " + c.lpadmin_options), 0) << cups.log();
    }
    const fs::path drive_c = dir_ / ("drive_c" + std::to_string(++n));
    fs::create_directories(drive_c / "orvane");
    ASSERT_EQ(shell("printf '" + c.orvcfg_answers + "' | " ORVCFG_PROGRAM " --drive-c " + drive_c.string() + " >/dev/null"), 0);
    cups.print("drv_orvane", png);
    const std::string expected = printed("drv_orvane", png, "--drive-c " + drive_c.string());
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_TRUE(slurp(out) == expected) << cups.log();
  }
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
