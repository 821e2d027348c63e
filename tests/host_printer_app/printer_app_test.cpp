// printhost-printer-app as a client sees it: a server of the test's own on a free loopback port,
// its state in a temporary folder, printers added with `add`, and pages sent with ipptool. A PWG
// raster page gives the very stream `printhost print` makes of the same picture with the same
// options; a virtual device writes what `printhost preview` shows; values outside a module's
// range are refused; the IPP Everywhere suite passes against the printers of several modules.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/picture/read_picture.h"
#include "tests/support/blurred_difference.h"
#include "tests/support/files.h"
#include "tests/support/loopback.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::shell;
using namespace std::chrono_literals;

// What a command writes to standard output and standard error, and its status.
std::pair<int, std::string> run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int raw = ::pclose(pipe);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

bool have(const char* tool) { return shell(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0; }

using test_support::accepts;
using test_support::free_port;

// A page picture: 8-bit RGB, or grey when `samples` is 1.
struct Picture {
  int width = 0, height = 0, samples = 3;
  std::vector<std::uint8_t> pixels;
};

Picture pattern(int width, int height, int samples, int seed) {
  Picture p{width, height, samples, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * samples)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = &p.pixels[(static_cast<std::size_t>(y) * width + x) * samples];
      const int ring = ((x - width / 2) * (x - width / 2) + (y - height / 3) * (y - height / 3)) / (97 + seed * 13);
      px[0] = static_cast<std::uint8_t>(x * 255 / width);
      if (samples == 3) {
        px[1] = static_cast<std::uint8_t>(y * 255 / height);
        px[2] = static_cast<std::uint8_t>((ring * 37 + seed * 60) & 255);
      } else {
        px[0] = static_cast<std::uint8_t>((x * 255 / width + (ring & 1) * 90 + seed * 40) & 255);
      }
    }
  return p;
}

void write_pnm(const Picture& p, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << (p.samples == 3 ? "P6\n" : "P5\n") << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()));
}

// PWG raster pages of `media` at the printer's resolution, each picture in the middle of its
// page and white around it, as a client renders a page inside the printer's margins.
void write_pwg(const std::vector<Picture>& pages, const char* media, int xdpi, int ydpi, const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  for (const Picture& p : pages) {
    cups_page_header2_t h;
    cupsRasterInitPWGHeader(&h, pwgMediaForPWG(media), p.samples == 3 ? "srgb_8" : "sgray_8", xdpi, ydpi, "one-sided", nullptr);
    h.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = static_cast<unsigned>(pages.size());
    cupsRasterWriteHeader2(raster, &h);
    const int left = (static_cast<int>(h.cupsWidth) - p.width) / 2, top = (static_cast<int>(h.cupsHeight) - p.height) / 2;
    std::vector<std::uint8_t> line(h.cupsBytesPerLine);
    for (int y = 0; y < static_cast<int>(h.cupsHeight); ++y) {
      std::fill(line.begin(), line.end(), 255);
      const int row = y - top;
      if (row >= 0 && row < p.height)
        std::copy_n(&p.pixels[static_cast<std::size_t>(row) * p.width * p.samples], static_cast<std::size_t>(p.width) * p.samples,
                    &line[static_cast<std::size_t>(left) * p.samples]);
      cupsRasterWritePixels(raster, line.data(), h.cupsBytesPerLine);
    }
  }
  cupsRasterClose(raster);
  ::close(fd);
}

// A server of the application on a free loopback port, its state and log in `folder`, under a
// program name of its own: the sub-commands find a server by a socket named for the program (for
// root in /run), so another suite at the same time, or an installed service, has another socket.
struct AppServer {
  std::string program;
  fs::path log;
  int port = 0;
  pid_t pid = 0;

  void start(const fs::path& folder, const std::string& name) {
    program = (folder / name).string();
    fs::create_symlink(PRINTER_APP_PROGRAM, program);
    log = folder / "server.log";
    // Its state where only it keeps state; the socket's folder (TMPDIR) is the test's, so that
    // the test's sub-commands find it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "XDG_STATE_HOME=", 15) != 0 && std::strncmp(*e, "HOME=", 5) != 0) env.emplace_back(*e);
    for (const char* var : {"HOME", "XDG_STATE_HOME"}) {
      const fs::path home = folder / (std::string("env-") + var);
      fs::create_directories(home);
      env.push_back(std::string(var) + "=" + home.string());
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string port_option = "server-port=" + std::to_string(port = free_port());
    const std::string log_option = "log-file=" + log.string();
    pid = ::fork();
    if (pid == 0) {
      const char* argv[] = {program.c_str(), "server", "-o", port_option.c_str(), "-o", log_option.c_str(), "-o", "log-level=info",
                            nullptr};
      ::execve(program.c_str(), const_cast<char**>(argv), envp.data());
      ::_exit(127);
    }
    for (int tries = 0; tries < 400 && !accepts(port); ++tries) std::this_thread::sleep_for(50ms);
  }

  // Sends SIGTERM and waits `patience` for the server to end, killing it after that; whether it
  // ended of itself, with status 0.
  bool stop(std::chrono::milliseconds patience = 30s) {
    if (pid <= 0) return false;
    ::kill(pid, SIGTERM);
    int status = -1;
    bool ended = false;
    for (auto until = std::chrono::steady_clock::now() + patience; !ended && std::chrono::steady_clock::now() < until;) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(20ms);
    }
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    pid = 0;
    // The socket the sub-commands found the server by, should the server not have removed it.
    const std::string name = fs::path(program).filename().string();
    ::unlink((::getuid() == 0 ? "/run/" + name + ".sock"
                              : (fs::temp_directory_path() / (name + std::to_string(::getuid()) + ".sock")).string())
                 .c_str());
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

// The server, its state and everything it writes in one temporary folder.
class PrinterApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have("ipptool")) return;
    std::string dir = (fs::temp_directory_path() / "printhost-printer-app-test-XXXXXX").string();
    dir_ = ::mkdtemp(dir.data());
    for (const char* name : {"HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      const fs::path folder = dir_ / (std::string("env-") + name);
      fs::create_directories(folder);
      ::setenv(name, folder.c_str(), 1);
    }
    ::setenv("PRINTHOST_MODULE_PATH", MODULE_DIR, 1);
    server_.start(dir_, name_of("printhost-printer-app-"));
    program_ = server_.program;
    port_ = server_.port;
  }

  static void TearDownTestSuite() {
    if (server_.pid > 0) server_.stop();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A program name of this suite's own, from the ending of its folder's unique name.
  static std::string name_of(const std::string& prefix) {
    const std::string unique = dir_.filename().string();
    return prefix + unique.substr(unique.size() - 6);
  }

  void SetUp() override {
    if (!have("ipptool")) GTEST_SKIP() << "ipptool is not installed (package cups-ipp-utils)";
    ASSERT_TRUE(accepts(port_)) << "the server did not start:\n" << slurp(dir_ / "server.log");
  }

  static std::string app(const std::string& arguments) { return program_ + " " + arguments; }
  static std::string printhost(const std::string& arguments) { return std::string(PRINTHOST_PROGRAM) + " " + arguments; }
  static std::string uri(const std::string& printer, int port = port_) {
    return "ipp://localhost:" + std::to_string(port) + "/ipp/print/" + printer;
  }
  static std::string log() { return slurp(dir_ / "server.log"); }

  // A printer for `module` on `device`; a file device's file is made first.
  static void add(const std::string& name, const std::string& module, const std::string& device) {
    const auto [status, out] = run(app("add -d " + name + " -v " + device + " -m " + module));
    ASSERT_EQ(status, 0) << out << log();
  }

  // An ipptool test file of one Print-Job with `attributes` (lines "ATTR ..."), then waiting for
  // the job to end, expecting it completed.
  static fs::path print_test(const std::string& name, const std::string& format, const std::vector<std::string>& attributes,
                             const std::string& end = "EXPECT job-state WITH-VALUE 9") {
    const fs::path path = dir_ / (name + ".test");
    std::ofstream test(path);
    test << "{\n NAME \"print\"\n OPERATION Print-Job\n GROUP operation-attributes-tag\n"
         << " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
         << " ATTR uri printer-uri $uri\n ATTR name requesting-user-name test\n ATTR mimeMediaType document-format " << format
         << "\n GROUP job-attributes-tag\n";
    for (const auto& a : attributes) test << " " << a << "\n";
    test << " FILE $filename\n STATUS successful-ok\n EXPECT job-id\n}\n"
         << "{\n NAME \"wait\"\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
         << " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
         << " ATTR uri printer-uri $uri\n ATTR integer job-id $job-id\n ATTR name requesting-user-name test\n"
         << " STATUS successful-ok\n EXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH\n " << end << "\n}\n";
    return path;
  }

  static void print(const std::string& printer, const fs::path& file, const std::string& format,
                    const std::vector<std::string>& attributes, const std::string& end = "EXPECT job-state WITH-VALUE 9") {
    const fs::path test = print_test(printer + "-" + file.stem().string(), format, attributes, end);
    const auto [status, out] = run("ipptool -T 60 -tf " + file.string() + " " + uri(printer) + " " + test.string());
    ASSERT_EQ(status, 0) << out << log();
  }

  // A Print-Job whose document goes to the server a part at a time, as a client sends a long
  // one: the server prints what it has while the rest has not been sent.
  class Sending {
   public:
    Sending(const std::string& printer, const char* format, const char* media = nullptr, int port = port_) : printer_(printer) {
      http_ = httpConnect2("localhost", port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
      if (!http_) return;
      ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri(printer, port).c_str());
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
      if (media) ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media);
      sending_ = cupsSendRequest(http_, request, ("/ipp/print/" + printer).c_str(), CUPS_LENGTH_VARIABLE) == HTTP_STATUS_CONTINUE;
      ippDelete(request);
    }
    ~Sending() {
      if (http_) httpClose(http_);
    }
    bool sending() const { return sending_; }
    // Sends `bytes` more of the document.
    bool send(const std::string& bytes) {
      return sending_ && cupsWriteRequestData(http_, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
    }
    // Ends the document and reads the answer: whether the request succeeded.
    bool finish() {
      ipp_t* response = cupsGetResponse(http_, ("/ipp/print/" + printer_).c_str());
      const bool ok = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
      if (ipp_attribute_t* id = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) job_ = ippGetInteger(id, 0);
      ippDelete(response);
      return ok;
    }

    // The job the answer named (0 before finish, or when it named none).
    int job() const { return job_; }
    // Hangs up in the middle of the document.
    void hang_up() {
      if (http_) httpClose(http_);
      http_ = nullptr;
      sending_ = false;
    }

   private:
    std::string printer_;
    http_t* http_ = nullptr;
    bool sending_ = false;
    int job_ = 0;
  };

  struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
  };
  using Response = std::unique_ptr<ipp_t, IppDelete>;

  // The server's answer to `operation` on the printer (its URI and a user name given, `add` puts
  // in the rest); null when the server cannot be reached.
  static Response ask(const std::string& printer, ipp_op_t operation, const std::function<void(ipp_t*)>& add = {}) {
    http_t* http = httpConnect2("localhost", port_, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http) return nullptr;
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri(printer).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    if (add) add(request);
    Response response(cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str()));
    httpClose(http);
    return response;
  }

  static Response job_attributes(const std::string& printer, int job) {
    return ask(printer, IPP_OP_GET_JOB_ATTRIBUTES,
               [job](ipp_t* request) { ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job); });
  }

  // The id of the printer's job that has not ended (0 when there is none).
  static int active_job(const std::string& printer) {
    const Response response = ask(printer, IPP_OP_GET_JOBS);
    ipp_attribute_t* id = ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER);
    return id ? ippGetInteger(id, 0) : 0;
  }

  // The job's job-state (0 when it cannot be asked).
  static int job_state(const std::string& printer, int job) {
    const Response response = job_attributes(printer, job);
    ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    return state ? ippGetInteger(state, 0) : 0;
  }

  // The job's job-state-message (empty when it has none).
  static std::string job_message(const std::string& printer, int job) {
    const Response response = job_attributes(printer, job);
    ipp_attribute_t* message = ippFindAttribute(response.get(), "job-state-message", IPP_TAG_TEXT);
    const char* text = message ? ippGetString(message, 0, nullptr) : nullptr;
    return text ? text : "";
  }

  // How many jobs of the printer have completed.
  static int completed_jobs(const std::string& printer) {
    const Response response = ask(printer, IPP_OP_GET_JOBS, [](ipp_t* request) {
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "completed");
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    });
    int count = 0;
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get()))
      if (ippGetName(a) && std::string(ippGetName(a)) == "job-state" && ippGetInteger(a, 0) == IPP_JSTATE_COMPLETED) ++count;
    return count;
  }

  // Polls until `done` holds, for a minute at most (the bound only keeps a broken server from
  // hanging the test).
  static bool eventually(const std::function<bool()>& done) {
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  static inline fs::path dir_;
  static inline std::string program_;  // the application under a name of this suite's own
  static inline int port_ = 0;
  static inline AppServer server_;
};

struct PrintCase {
  const char* module;
  const char* media;
  int xdpi, ydpi;
  int page_width, page_height;  // the module's page for that medium
  int samples;
  std::vector<std::string> attributes;  // IPP job attributes
  std::string options;                  // the same for printhost print
};

const std::vector<PrintCase>& print_cases() {
  static const std::vector<PrintCase> cases = {
      {"drv_jx730", "na_letter_8.5x11in", 180, 180, 1350, 1800, 3, {}, ""},
      {"drv_jx730", "na_letter_8.5x11in", 180, 180, 1350, 1800, 3,
       {"ATTR keyword printhost-dither newsprint-dither", "ATTR integer printhost-contrast 30"}, "--dither newsprint --contrast 30"},
      {"drv_jx730", "na_letter_8.5x11in", 180, 180, 1350, 1800, 3, {"ATTR keyword print-color-mode monochrome"},
       "--color \"black and white\""},
      {"drv_jx730", "na_letter_8.5x11in", 180, 180, 1350, 1800, 3, {"ATTR keyword printhost-inks black-with-undercolor"},
       "--color \"black with\""},
      {"drv_dotmatrix", "na_letter_8.5x11in", 120, 72, 960, 720, 1, {}, ""},
      {"drv_dotmatrix", "na_letter_8.5x11in", 120, 72, 960, 720, 1, {"ATTR integer printhost-brightness 25"}, "--brightness 25"},
      {"drv_sep300_4paper", "iso_a4_210x297mm", 300, 300, 2368, 2850, 3, {"ATTR keyword media iso_a4_210x297mm"},
       "--paper a4"},
  };
  return cases;
}

// (a) The stream on a file device is byte for byte what printhost print makes of the picture.
TEST_F(PrinterApp, PwgRasterPrintsTheStreamPrinthostPrintMakes) {
  int n = 0;
  for (const PrintCase& c : print_cases()) {
    const std::string name = "file" + std::to_string(++n);
    SCOPED_TRACE(name + " " + c.module + " " + c.options);
    const fs::path out = dir_ / (name + ".prn");
    std::ofstream(out).close();
    add(name, c.module, "file://" + out.string());
    const Picture picture = pattern(c.page_width, c.page_height, c.samples, n);
    const fs::path pwg = dir_ / (name + ".pwg"), pnm = dir_ / (name + (c.samples == 3 ? ".ppm" : ".pgm"));
    write_pwg({picture}, c.media, c.xdpi, c.ydpi, pwg);
    write_pnm(picture, pnm);
    print(name, pwg, "image/pwg-raster", c.attributes);
    const fs::path reference = dir_ / (name + ".ref.prn");
    ASSERT_EQ(shell(printhost("print " + std::string(c.module) + " " + pnm.string() + " -o " + reference.string() + " " +
                              c.options + " 2>/dev/null")),
              0);
    const std::string expected = slurp(reference), got = slurp(out);
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(got == expected) << got.size() << " bytes printed, printhost print makes " << expected.size() << "\n" << log();
  }
}

// The interface-card module prints with no other tool: its card settings are vendor attributes,
// and the stream is the one printhost print makes with the configuration orvcfg writes for the
// same answers.
TEST_F(PrinterApp, CardModulePrintsWithTheCardSettingsOfItsOptions) {
  struct Case {
    std::vector<std::string> attributes;
    std::string answers;  // to orvcfg: printer number, base address, interrupt, DMA channel
  };
  const std::vector<Case> cases = {
      {{}, "12A8\\n10\\n5\\n"},
      {{"ATTR integer printhost-card-printer 2", "ATTR integer printhost-card-base 888", "ATTR integer printhost-card-interrupt 7",
        "ATTR integer printhost-card-dma 3"},
       "2378\\n7\\n3\\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "card" + std::to_string(++n);
    SCOPED_TRACE(name + " " + c.answers);
    const fs::path out = dir_ / (name + ".prn"), drive = dir_ / (name + "-drive");
    std::ofstream(out).close();
    add(name, "drv_orvane", "file://" + out.string());
    fs::create_directories(drive / "orvane");
    ASSERT_EQ(shell("printf '" + c.answers + "' | " ORVCFG_PROGRAM " --drive-c " + drive.string() + " >/dev/null"), 0);
    const Picture picture = pattern(2362, 2850, 3, n);
    const fs::path pwg = dir_ / (name + ".pwg"), pnm = dir_ / (name + ".ppm"), reference = dir_ / (name + ".ref.prn");
    write_pwg({picture}, "iso_a4_210x297mm", 301, 300, pwg);
    write_pnm(picture, pnm);
    std::vector<std::string> attributes = c.attributes;
    attributes.push_back("ATTR keyword media iso_a4_210x297mm");
    print(name, pwg, "image/pwg-raster", attributes);
    ASSERT_EQ(shell(printhost("print drv_orvane " + pnm.string() + " --paper a4 --drive-c " + drive.string() + " -o " +
                              reference.string() + " 2>/dev/null")),
              0);
    const std::string expected = slurp(reference), got = slurp(out);
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(got == expected) << got.size() << " bytes printed, printhost print makes " << expected.size() << "\n" << log();
  }
  // Settings the card cannot take end the job, saying what it takes.
  const fs::path out = dir_ / "card-refused.prn";
  std::ofstream(out).close();
  add("cardrefused", "drv_orvane", "file://" + out.string());
  const fs::path pwg = dir_ / "card-refused.pwg";
  write_pwg({pattern(2362, 2850, 3, 1)}, "iso_a4_210x297mm", 301, 300, pwg);
  print("cardrefused", pwg, "image/pwg-raster", {"ATTR integer printhost-card-interrupt 9", "ATTR keyword media iso_a4_210x297mm"},
        "EXPECT job-state WITH-VALUE 8\n EXPECT job-state-message WITH-VALUE \"/interrupt one of 3, 4, 5, 7, 10, 11, 12, 15/\"");
}

// (b) A virtual device writes each page as the module's virtual printer prints it: the PNG
// `printhost preview` makes of the page's stream.
TEST_F(PrinterApp, VirtualDeviceWritesEachPageAsPrinthostPreviewShowsIt) {
  struct Case {
    const char* module;
    int xdpi, ydpi, page_width, page_height, samples;
  };
  const std::vector<Case> cases = {{"drv_jx730", 180, 180, 1350, 1800, 3}, {"drv_dotmatrix", 120, 72, 960, 720, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    const std::string name = std::string("virtual_") + c.module;
    const fs::path pages = dir_ / ("pages-" + std::string(c.module));
    add(name, c.module, "virtual://" + pages.string());
    const std::vector<Picture> pictures = {pattern(c.page_width, c.page_height, c.samples, 1),
                                           pattern(c.page_width, c.page_height, c.samples, 2)};
    const fs::path pwg = dir_ / (name + ".pwg");
    write_pwg(pictures, "na_letter_8.5x11in", c.xdpi, c.ydpi, pwg);
    print(name, pwg, "image/pwg-raster", {});
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(pages)) written.push_back(entry.path());
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written.size(), pictures.size()) << log();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const fs::path pnm = dir_ / (name + std::to_string(i) + (c.samples == 3 ? ".ppm" : ".pgm"));
      const fs::path stream = dir_ / (name + std::to_string(i) + ".prn"), png = dir_ / (name + std::to_string(i) + ".png");
      write_pnm(pictures[i], pnm);
      ASSERT_EQ(shell(printhost("print " + std::string(c.module) + " " + pnm.string() + " -o " + stream.string() + " 2>/dev/null")), 0);
      ASSERT_EQ(shell(printhost("preview " + stream.string() + " --module " + c.module + " -o " + png.string() + " 2>/dev/null")), 0);
      EXPECT_EQ(written[i].filename().string(), name + "-job1-page" + std::to_string(i + 1) + ".png");
      EXPECT_TRUE(slurp(written[i]) == slurp(png)) << written[i];
    }
  }
}

// A driver per module, named as the module; the printers kept in the user's state folder.
TEST_F(PrinterApp, DriversAreTheModulesAndStateIsTheUsers) {
  const auto [status, drivers] = run(app("drivers"));
  ASSERT_EQ(status, 0) << drivers;
  for (const auto& entry : fs::directory_iterator(MODULE_DIR)) {
    if (entry.path().extension() != ".so") continue;
    EXPECT_NE(drivers.find(entry.path().stem().string() + " \"printhost " + entry.path().stem().string() + "\""), std::string::npos)
        << entry.path().stem() << " in\n" << drivers;
  }
  add("kept", "drv_tek4693", "virtual://" + (dir_ / "kept-pages").string());
  const fs::path state = fs::path(std::getenv("XDG_STATE_HOME")) / "printhost-printer-app/printhost-printer-app.state";
  const auto [listed, printers] = run(app("status"));
  EXPECT_EQ(listed, 0) << printers;
  ASSERT_TRUE(fs::exists(state)) << log();
  EXPECT_NE(slurp(state).find("kept"), std::string::npos) << slurp(state);
}

// The printer's web page, on the IPP port, shows the module's options with their defaults.
TEST_F(PrinterApp, WebPageShowsTheModulesOptions) {
  if (!have("curl")) GTEST_SKIP() << "curl is not installed";
  add("web", "drv_sep300_4paper", "virtual://" + (dir_ / "web-pages").string());
  const auto [status, page] = run("curl -s http://localhost:" + std::to_string(port_) + "/web/printing");
  ASSERT_EQ(status, 0) << page;
  for (const char* shown : {"printhost-dither", "newsprint-dither", "printhost-inks", "3-color-output", "4-color-output",
                            "printhost-black-level", "printhost-contrast", "printhost-brightness"})
    EXPECT_NE(page.find(shown), std::string::npos) << shown << " is not on the page:\n" << page;
}

// The device schemes beside PAPPL's own are taken by `add`.
TEST_F(PrinterApp, VirtualAndParallelDevicesAreTaken) {
  add("schemes_virtual", "drv_paintjet", "virtual://" + (dir_ / "scheme-pages").string());
  add("schemes_parallel", "drv_sep300_4paper", "parallel:///dev/parport0");
  const auto [status, out] = run(app("status") + " && " + app("options -d schemes_parallel"));
  EXPECT_EQ(status, 0) << out;
  const auto [bad, refused] = run(app("add -d schemes_bad -v nosuch:///x -m drv_jx730"));
  EXPECT_NE(bad, 0) << refused;
}

// The middle `width` x `height` of a picture file, as a page picture.
Picture middle_of(const fs::path& file, int width, int height) {
  const host::Picture whole = host::read_picture(file.string());
  Picture p{width, height, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 255)};
  const int left = (whole.width() - width) / 2, top = (whole.height() - height) / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (y + top >= 0 && y + top < whole.height() && x + left >= 0 && x + left < whole.width())
        for (int c = 0; c < 3; ++c)
          p.pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] = whole.sample(x + left, y + top, c);
  return p;
}

// Documents other than raster: PDF through Ghostscript at the printer's resolution and paper, a
// page each; PNG and JPEG through printhost's own readers. Ghostscript makes each document from
// PostScript. The first page of each is, after a blur, the page `printhost print` makes of the
// same picture: the PDF's page as Ghostscript renders it at the printer's resolution (the
// module's page in the middle of the paper), the PNG and the JPEG as they are.
TEST_F(PrinterApp, PdfPngAndJpegPrintAPageForEachPage) {
  if (!have("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  const fs::path ps = dir_ / "two.ps";
  std::ofstream(ps) << "%!PS\n0 1 9 { dup 0.1 mul 1 exch sub 0.2 0.7 setrgbcolor 50 mul 50 exch 400 40 rectfill } for\n"
                    << "showpage\n0.8 0.1 0.1 setrgbcolor 300 500 150 0 360 arc fill showpage\n";
  struct Case {
    const char* name;
    const char* format;
    const char* device;  // Ghostscript's
    int pages;
  };
  for (const Case& c : std::vector<Case>{{"pdf", "application/pdf", "pdfwrite", 2},
                                         {"png", "image/png", "png16m -r72 -dLastPage=1", 1},
                                         {"jpeg", "image/jpeg", "jpeg -r72 -dLastPage=1", 1}}) {
    SCOPED_TRACE(c.name);
    const fs::path document = dir_ / (std::string("document.") + c.name), pages = dir_ / (std::string(c.name) + "-pages");
    ASSERT_EQ(shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=letter -sDEVICE=" + std::string(c.device) + " -sOutputFile=" +
                    document.string() + " " + ps.string()),
              0);
    add(c.name, "drv_jx730", "virtual://" + pages.string());
    print(c.name, document, c.format, {});
    std::vector<std::string> written, expected;
    for (const auto& entry : fs::directory_iterator(pages)) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    for (int page = 1; page <= c.pages; ++page) expected.push_back(std::string(c.name) + "-job1-page" + std::to_string(page) + ".png");
    ASSERT_EQ(written, expected) << log();

    // The PDF's page as Ghostscript renders it at the printer's resolution, the module's page in
    // the middle of the paper; the PNG and the JPEG as they are.
    fs::path picture = document;
    if (std::string(c.name) == "pdf") {
      const fs::path rendered = dir_ / "pdf-page1-paper.ppm";
      ASSERT_EQ(shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r180 -sPAPERSIZE=letter -dLastPage=1 -sOutputFile=" +
                      rendered.string() + " " + document.string()),
                0);
      write_pnm(middle_of(rendered, 1350, 1800), picture = dir_ / "pdf-page1.ppm");
    }
    const fs::path stream = dir_ / (std::string(c.name) + ".ref.prn"), png = dir_ / (std::string(c.name) + ".ref.png");
    ASSERT_EQ(shell(printhost("print drv_jx730 " + picture.string() + " -q -o " + stream.string())), 0);
    ASSERT_EQ(shell(printhost("preview " + stream.string() + " --module drv_jx730 -q -o " + png.string())), 0);
    const host::Picture printed = host::read_picture((pages / expected[0]).string()), reference = host::read_picture(png.string());
    ASSERT_EQ(printed.width(), reference.width());
    ASSERT_EQ(printed.height(), reference.height());
    // The PNG and the JPEG go through printhost's own readers: the very page.
    if (std::string(c.name) != "pdf") {
      EXPECT_TRUE(slurp(pages / expected[0]) == slurp(png)) << c.name;
    }
    const test_support::BlurredDifference d = test_support::blurred_difference(printed, reference, 3, 40);
    EXPECT_LE(d.mean, 1.5) << c.name;
    EXPECT_LE(d.share_large, 0.005) << c.name << ": largest blurred difference " << d.largest;
  }
}

// (d) A vendor value outside the module's range or list ends the job before the module sees it,
// the job's message naming what the module takes. (PAPPL 1.3 takes vendor attributes unchecked
// at Print-Job and leaves the printer no hook there: the refusal comes as the job starts.)
TEST_F(PrinterApp, ValuesOutsideTheModulesRangeAreRefused) {
  const fs::path pages = dir_ / "refused-pages";
  add("refusing", "drv_jx730", "virtual://" + pages.string());
  const fs::path pwg = dir_ / "refusing.pwg";
  write_pwg({pattern(1350, 1800, 3, 1)}, "na_letter_8.5x11in", 180, 180, pwg);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ATTR integer printhost-contrast 150", "printhost-contrast 150 is outside the range 0 to 99"},
      {"ATTR integer printhost-brightness -1", "printhost-brightness -1 is outside the range 0 to 99"},
      {"ATTR keyword printhost-dither random", "printhost-dither 'random' is not one of newsprint-dither, diffusion-dither"},
      {"ATTR keyword printhost-inks 4-color", "printhost-inks '4-color' is not one of full-color-output, black-with-undercolor"},
  };
  for (const auto& [attribute, message] : cases) {
    SCOPED_TRACE(attribute);
    print("refusing", pwg, "image/pwg-raster", {attribute},
          "EXPECT job-state WITH-VALUE 8\n EXPECT job-state-message WITH-VALUE \"" + message + "\"");
  }
  EXPECT_TRUE(!fs::exists(pages) || fs::is_empty(pages)) << "a refused job printed a page";
}

// (c) The IPP Everywhere suite of cups-ipp-utils, with its PWG sample documents made here by
// Ghostscript at the resolutions the suite looks for.
TEST_F(PrinterApp, IppEverywhereSuitePasses) {
  const fs::path suite = "/usr/share/cups/ipptool";
  if (!fs::exists(suite / "ipp-everywhere.test")) GTEST_SKIP() << "no ipp-everywhere.test (package cups-ipp-utils)";
  if (!have("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  const fs::path here = dir_ / "everywhere";
  fs::create_directories(here);
  for (const char* file : {"ipp-everywhere.test", "ipp-2.0.test", "ipp-1.1.test"}) fs::copy_file(suite / file, here / file);
  // A page of bands and a disc, as PostScript.
  std::ofstream(here / "page.ps") << "%!PS\n0 1 9 { dup 0.1 mul 1 exch sub 0.2 0.7 setrgbcolor 20 mul 20 exch 250 15 rectfill } for\n"
                                  << "0.8 0.1 0.1 setrgbcolor 150 300 80 0 360 arc fill showpage\n";
  auto sample = [&](const std::string& file, int xdpi, int ydpi, const char* type, double width, double height, int pages) {
    const fs::path out = here / file;
    fs::create_directories(out.parent_path());
    std::string input;
    for (int i = 0; i < pages; ++i) input += " page.ps";
    const std::string command = "cd " + here.string() + " && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -r" +
                                std::to_string(xdpi) + "x" + std::to_string(ydpi) + " -dcupsColorSpace=" +
                                (std::string(type) == "srgb-8" ? "19" : "18") + " -dcupsBitsPerColor=8 -dDEVICEWIDTHPOINTS=" +
                                std::to_string(width) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(height) +
                                " -dFIXEDMEDIA -sOutputFile=" + out.string() + input;
    ASSERT_EQ(shell(command), 0) << command;
  };
  for (int dpi : {180, 300})
    for (const char* type : {"sgray-8", "srgb-8"}) {
      const std::string folder = "pwg-raster-samples-" + std::to_string(dpi) + "dpi/" + type + "/";
      const std::string tail = std::string("-") + type + "-" + std::to_string(dpi) + "dpi.pwg";
      sample(folder + "color.jpg-4x6" + tail, dpi, dpi, type, 288, 432, 1);
      sample(folder + "gray.jpg-4x6" + tail, dpi, dpi, type, 288, 432, 1);
      sample(folder + "document-letter" + tail, dpi, dpi, type, 612, 792, 2);
      sample(folder + "onepage-letter" + tail, dpi, dpi, type, 612, 792, 1);
      sample(folder + "document-a4" + tail, dpi, dpi, type, 595, 842, 2);
      sample(folder + "onepage-a4" + tail, dpi, dpi, type, 595, 842, 1);
    }
  struct Case {
    const char* module;
    int xdpi, ydpi;
  };
  for (const Case& c : std::vector<Case>{{"drv_jx730", 180, 180}, {"drv_sep300_4paper", 300, 300}, {"drv_dotmatrix", 120, 72},
                                         {"drv_tek4693", 139, 139}, {"drv_orvane", 301, 300}}) {
    SCOPED_TRACE(c.module);
    const std::string name = std::string("everywhere_") + c.module;
    add(name, c.module, "virtual://" + (dir_ / ("everywhere-pages-" + std::string(c.module))).string());
    // The suite wants a printer that has been up for a second at least.
    std::ofstream(here / "up.test") << "{\n OPERATION Get-Printer-Attributes\n GROUP operation-attributes-tag\n"
                                    << " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
                                    << " ATTR uri printer-uri $uri\n STATUS successful-ok\n"
                                    << " EXPECT printer-up-time WITH-VALUE >0 REPEAT-NO-MATCH\n}\n";
    EXPECT_EQ(shell("ipptool -T 30 " + uri(name) + " " + (here / "up.test").string() + " >/dev/null"), 0);
    const std::string file = "own-" + std::string(c.module) + ".pwg";
    sample(file, c.xdpi, c.ydpi, "sgray-8", 288, 432, 1);
    const auto [status, out] = run("cd " + here.string() + " && ipptool -T 120 -tf " + file + " " + uri(name) + " ipp-everywhere.test");
    EXPECT_EQ(status, 0) << out << "\n" << log();
  }
}

// A job cancelled while it prints ends canceled, and the device's stream ends as a cancelled
// module job does: the last command whole, then the module's end of job (ESC 5 for this module,
// the last bytes of a whole `printhost print` stream).
TEST_F(PrinterApp, ACancelledJobEndsCanceledWithTheModulesEndOfJob) {
  const fs::path out = dir_ / "cancel.prn";
  std::ofstream(out).close();
  add("cancel", "drv_sep300_4paper", "file://" + out.string());
  const Picture picture = pattern(2368, 2850, 3, 3);
  const fs::path pwg = dir_ / "cancel.pwg", ppm = dir_ / "cancel.ppm", reference = dir_ / "cancel.ref.prn";
  constexpr int pages = 12;
  write_pwg(std::vector<Picture>(pages, picture), "iso_a4_210x297mm", 300, 300, pwg);
  write_pnm(picture, ppm);
  ASSERT_EQ(shell(printhost("print drv_sep300_4paper " + ppm.string() + " --paper a4 -o " + reference.string() + " 2>/dev/null")), 0);
  const std::string one_page = slurp(reference);
  ASSERT_GT(one_page.size(), 2u);
  // The first page and a half are sent; the job is cancelled once the first page is out and
  // the module waits for lines of the second, and the rest is sent after.
  const std::string document = slurp(pwg);
  const std::size_t sent = document.size() * 3 / (2 * pages);
  Sending sending("cancel", "image/pwg-raster", "iso_a4_210x297mm");
  ASSERT_TRUE(sending.sending()) << log();
  ASSERT_TRUE(sending.send(document.substr(0, sent))) << log();
  ASSERT_TRUE(eventually([&] {
    std::error_code ec;
    return fs::file_size(out, ec) >= one_page.size();
  })) << "the first page did not come out\n" << log();
  const int job = active_job("cancel");
  ASSERT_NE(job, 0) << log();
  ASSERT_LE(job_state("cancel", job), IPP_JSTATE_PROCESSING) << log();
  const auto [status, said] = run(app("cancel -d cancel -j " + std::to_string(job)));
  ASSERT_EQ(status, 0) << said;
  sending.send(document.substr(sent));
  sending.finish();
  ASSERT_TRUE(eventually([&] { return job_state("cancel", job) > IPP_JSTATE_PROCESSING; })) << log();
  EXPECT_EQ(job_state("cancel", job), IPP_JSTATE_CANCELED) << log();
  const std::string stream = slurp(out);
  ASSERT_GT(stream.size(), one_page.size()) << log();
  EXPECT_LT(stream.size(), 2 * one_page.size()) << "the second page was printed whole";
  EXPECT_TRUE(stream.substr(0, one_page.size() - 2) == one_page.substr(0, one_page.size() - 2)) << "the first page is whole";
  EXPECT_EQ(stream.substr(stream.size() - 2), one_page.substr(one_page.size() - 2)) << "the stream ends with the module's end of job";
  EXPECT_EQ(one_page.substr(one_page.size() - 2), std::string("\x1B\x35", 2));
  // Every command of the stream is whole: the module's virtual printer reads it to its end.
  const auto [read, preview] =
      run(printhost("preview " + out.string() + " --module drv_sep300_4paper -o " + (dir_ / "cancel.png").string()));
  EXPECT_EQ(read, 0) << preview;
}

// A raster that ends inside a page (the client hung up there) ends the job aborted, its message
// saying where; the virtual device writes the page that came whole and none of the page cut off,
// and the next job's page is its own.
TEST_F(PrinterApp, ARasterCutShortEndsTheJobWithoutAPageOfIt) {
  const fs::path pages = dir_ / "cut-pages";
  add("cut", "drv_jx730", "virtual://" + pages.string());
  const Picture picture = pattern(1350, 1800, 3, 4);
  const fs::path pwg = dir_ / "cut.pwg", one = dir_ / "cut-one.pwg";
  write_pwg({picture, picture}, "na_letter_8.5x11in", 180, 180, pwg);
  write_pwg({picture}, "na_letter_8.5x11in", 180, 180, one);
  const std::string document = slurp(pwg);
  Sending sending("cut", "image/pwg-raster");
  ASSERT_TRUE(sending.sending()) << log();
  ASSERT_TRUE(sending.send(document.substr(0, document.size() * 3 / 4))) << log();
  ASSERT_TRUE(eventually([&] { return fs::exists(pages / "cut-job1-page1.png"); })) << log();
  const int job = active_job("cut");
  ASSERT_NE(job, 0) << log();
  sending.hang_up();
  ASSERT_TRUE(eventually([&] { return job_state("cut", job) > IPP_JSTATE_PROCESSING; })) << log();
  EXPECT_EQ(job_state("cut", job), IPP_JSTATE_ABORTED) << log();
  EXPECT_NE(job_message("cut", job).find("page 2: the raster ended after line "), std::string::npos) << job_message("cut", job);
  print("cut", one, "image/pwg-raster", {});
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(pages)) written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  const std::vector<std::string> expected{"cut-job" + std::to_string(job) + "-page1.png",
                                          "cut-job" + std::to_string(job + 1) + "-page1.png"};
  ASSERT_EQ(written, expected) << log();
  EXPECT_TRUE(slurp(pages / written[0]) == slurp(pages / written[1])) << "the next job's page is not the same picture's";
}

// A document that is not what its format says ends the job aborted, never a crash or a hung
// job, and the printer prints the next one.
TEST_F(PrinterApp, ADocumentThatIsNotWhatItClaimsEndsAborted) {
  const fs::path pages = dir_ / "claims-pages";
  add("claims", "drv_jx730", "virtual://" + pages.string());
  const fs::path garbage = dir_ / "garbage.bin";
  {
    std::ofstream out(garbage, std::ios::binary);
    for (int i = 0; i < 70000; ++i) out.put(static_cast<char>((i * 7919 + 13) & 255));
  }
  for (const char* format : {"image/pwg-raster", "image/urf", "image/jpeg", "image/png", "application/pdf"}) {
    SCOPED_TRACE(format);
    print("claims", garbage, format, {}, "EXPECT job-state WITH-VALUE 8");
  }
  const fs::path pwg = dir_ / "claims.pwg";
  write_pwg({pattern(1350, 1800, 3, 9)}, "na_letter_8.5x11in", 180, 180, pwg);
  print("claims", pwg, "image/pwg-raster", {});
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(pages)) written.push_back(entry.path().filename().string());
  EXPECT_EQ(written.size(), 1u) << log();
}

// SIGTERM while a client is halfway through a page: the server stops without waiting for the
// rest of the document, the page that came whole is written, and no file of the page cut off is
// left, whole or partial.
TEST_F(PrinterApp, ATerminationSignalMidPageStopsWithoutAPartialPage) {
  const fs::path folder = dir_ / "stopping", pages = folder / "pages";
  fs::create_directories(folder);
  AppServer server;
  server.start(folder, name_of("printhost-printer-app-stop-"));
  ASSERT_TRUE(accepts(server.port)) << slurp(server.log);
  const auto [added, said] = run(server.program + " add -d stop -v virtual://" + pages.string() + " -m drv_jx730");
  ASSERT_EQ(added, 0) << said << slurp(server.log);
  const Picture picture = pattern(1350, 1800, 3, 7);
  const fs::path pwg = folder / "stop.pwg";
  write_pwg({picture, picture}, "na_letter_8.5x11in", 180, 180, pwg);
  const std::string document = slurp(pwg);
  Sending sending("stop", "image/pwg-raster", nullptr, server.port);
  ASSERT_TRUE(sending.sending()) << slurp(server.log);
  ASSERT_TRUE(sending.send(document.substr(0, document.size() * 3 / 4))) << slurp(server.log);
  ASSERT_TRUE(eventually([&] { return fs::exists(pages / "stop-job1-page1.png"); })) << slurp(server.log);
  EXPECT_TRUE(server.stop(20s)) << "no prompt stop\n" << slurp(server.log);
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(pages)) written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"stop-job1-page1.png"}) << slurp(server.log);
}

// A device that stops taking the stream (a printer that closes its socket, a full disk) ends the
// job aborted with the reason in its message, and the printer takes the next job.
TEST_F(PrinterApp, ADeviceThatGoesAwayEndsTheJobAndThePrinterTakesTheNext) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t size = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
  ASSERT_EQ(::listen(listener, 4), 0);
  // The printer on the socket takes a few kilobytes of the first job and hangs up, then takes
  // the whole of the second.
  std::string second;
  std::thread printer([&] {
    char buffer[65536];
    const int first = ::accept(listener, nullptr, nullptr);
    for (std::size_t got = 0; got < 4096;) {
      const ssize_t n = ::read(first, buffer, sizeof buffer);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(first);
    const int next = ::accept(listener, nullptr, nullptr);
    for (ssize_t n; (n = ::read(next, buffer, sizeof buffer)) > 0;) second.append(buffer, static_cast<std::size_t>(n));
    ::close(next);
  });
  add("gone", "drv_jx730", "socket://127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  const Picture picture = pattern(1350, 1800, 3, 8);
  const fs::path pwg = dir_ / "gone.pwg", ppm = dir_ / "gone.ppm", reference = dir_ / "gone.ref.prn";
  write_pwg({picture}, "na_letter_8.5x11in", 180, 180, pwg);
  write_pnm(picture, ppm);
  print("gone", pwg, "image/pwg-raster", {}, "EXPECT job-state WITH-VALUE 8\n EXPECT job-state-message WITH-VALUE \"/device/\"");
  print("gone", pwg, "image/pwg-raster", {});
  printer.join();
  ::close(listener);
  ASSERT_EQ(shell(printhost("print drv_jx730 " + ppm.string() + " -o " + reference.string() + " 2>/dev/null")), 0);
  EXPECT_TRUE(second == slurp(reference)) << second.size() << " bytes printed, printhost print makes " << slurp(reference).size();

  add("full", "drv_jx730", "file:///dev/full");
  print("full", pwg, "image/pwg-raster", {},
        "EXPECT job-state WITH-VALUE 8\n EXPECT job-state-message WITH-VALUE \"/No space left on device/\"");
}

// CUPS as a client of the application: a queue made with `lpadmin -m everywhere` on a printer's
// IPP address, on a cupsd of the test's own (its configuration, spool and logs in the test's
// folder, on a free loopback port), takes a PDF with `lp`, and the printer's file device gets a
// whole stream of the module.
TEST_F(PrinterApp, CupsPrintsToThePrinterThroughAnEverywhereQueue) {
  if (!fs::exists("/usr/sbin/cupsd") || !have("lpadmin") || !have("lp"))
    GTEST_SKIP() << "CUPS is not installed (cupsd, lpadmin and lp: packages cups and cups-client)";
  if (!have("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
  // cupsd runs filters as lp when run as root; the folders it reads are open to it.
  const auto open_dir = [](const fs::path& path, fs::perms perms = fs::perms::owner_all | fs::perms::group_read |
                                                                     fs::perms::group_exec | fs::perms::others_read |
                                                                     fs::perms::others_exec) {
    fs::create_directories(path);
    fs::permissions(path, perms);
    return path;
  };
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path cups = open_dir(dir_ / "cups"), conf = open_dir(cups / "conf");
  for (const char* d : {"spool", "cache", "state", "log"}) open_dir(cups / d);
  open_dir(cups / "tmp", fs::perms::all | fs::perms::sticky_bit);
  std::ofstream(conf / "cups-files.conf") << "ServerRoot " << conf.string() << "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\n"
                                          << "RequestRoot " << (cups / "spool").string() << "\nTempDir " << (cups / "tmp").string()
                                          << "\nCacheDir " << (cups / "cache").string() << "\nStateDir " << (cups / "state").string()
                                          << "\nErrorLog " << (cups / "log/error_log").string() << "\nAccessLog "
                                          << (cups / "log/access_log").string() << "\nPageLog " << (cups / "log/page_log").string()
                                          << "\nPrintcap " << (cups / "printcap").string() << "\nSystemGroup root\nSandboxing Relaxed\n";
  const int cups_port = free_port();
  std::ofstream(conf / "cupsd.conf") << "LogLevel debug\nListen 127.0.0.1:" << cups_port << "\n"
                                     << "Browsing No\nWebInterface No\nDefaultAuthType None\n"
                                     << "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n</Limit>\n</Policy>\n"
                                     << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n";
  const auto cups_log = [&] { return slurp(cups / "log/error_log"); };
  const pid_t test = ::getpid();
  const pid_t cupsd = ::fork();
  if (cupsd == 0) {
    // cupsd ends with the test process, also when that is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != test) ::_exit(127);
    ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (conf / "cupsd.conf").c_str(), "-s", (conf / "cups-files.conf").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  struct Stop {
    pid_t pid;
    ~Stop() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } stop{cupsd};
  bool up = false;
  for (int tries = 0; tries < 400 && !up; ++tries) {
    up = accepts(cups_port);
    if (!up && ::waitpid(cupsd, nullptr, WNOHANG) == cupsd) GTEST_SKIP() << "the private cupsd cannot run here:\n" << cups_log();
    if (!up) std::this_thread::sleep_for(50ms);
  }
  if (!up) GTEST_SKIP() << "the private cupsd does not take connections:\n" << cups_log();
  // The CUPS commands read the user's lpoptions and client.conf: folders of the test's own.
  ::setenv("CUPS_SERVERROOT", open_dir(cups / "client").c_str(), 1);
  for (const char* name : {"CUPS_SERVER", "CUPS_USER", "CUPS_ENCRYPTION", "PRINTER", "LPDEST"}) ::unsetenv(name);
  const std::string host = "-h 127.0.0.1:" + std::to_string(cups_port);

  const fs::path out = dir_ / "cups.prn";
  std::ofstream(out).close();
  add("cupsq", "drv_jx730", "file://" + out.string());
  const auto [made, said] = run("lpadmin " + host + " -p q -E -v " + uri("cupsq") + " -m everywhere");
  ASSERT_EQ(made, 0) << said << cups_log();
  const fs::path ps = dir_ / "cups.ps", pdf = dir_ / "cups.pdf";
  std::ofstream(ps) << "%!PS\n0 1 9 { dup 0.1 mul 1 exch sub 0.2 0.7 setrgbcolor 50 mul 50 exch 400 40 rectfill } for\nshowpage\n";
  ASSERT_EQ(shell("gs -q -dSAFER -dBATCH -dNOPAUSE -sPAPERSIZE=letter -sDEVICE=pdfwrite -sOutputFile=" + pdf.string() + " " + ps.string()), 0);
  fs::permissions(pdf, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const auto [sent, request] = run("lp " + host + " -d q " + pdf.string());
  ASSERT_EQ(sent, 0) << request << cups_log();
  // The job is done when the printer's own job has completed.
  ASSERT_TRUE(eventually([&] { return completed_jobs("cupsq") == 1; })) << cups_log() << log();
  // A whole stream of the module: it ends as `printhost print` streams of the module end, and
  // the module's virtual printer reads every command of it.
  const fs::path ppm = dir_ / "cups.ppm", reference = dir_ / "cups.ref.prn";
  write_pnm(pattern(1350, 1800, 3, 5), ppm);
  ASSERT_EQ(shell(printhost("print drv_jx730 " + ppm.string() + " -o " + reference.string() + " 2>/dev/null")), 0);
  const std::string stream = slurp(out), whole = slurp(reference);
  constexpr std::size_t kJx730EndOfJob = 2;
  ASSERT_GT(stream.size(), kJx730EndOfJob) << cups_log() << log();
  EXPECT_EQ(stream.substr(stream.size() - kJx730EndOfJob), whole.substr(whole.size() - kJx730EndOfJob));
  const auto [read, preview] = run(printhost("preview " + out.string() + " --module drv_jx730 -o " + (dir_ / "cups.png").string()));
  EXPECT_EQ(read, 0) << preview;
}

// The web page in a headless Chromium: the home page lists the printer, its page leads to the
// form of its printing defaults with the module's options, and a dither set there and submitted
// as the browser submits the form is what the next job prints with.
TEST_F(PrinterApp, TheWebPagesFormSetsTheDitherTheNextJobPrintsWith) {
  if (!have("chromium")) GTEST_SKIP() << "chromium is not installed (apt-get install chromium)";
  if (!have("node")) GTEST_SKIP() << "node is not installed";
  // Node 22 has WebSocket as it is; 20.10 and later behind a flag.
  auto has_websocket = [](const std::string& flags) {
    return shell("node " + flags + " -e 'process.exit(typeof WebSocket === \"function\" ? 0 : 1)' >/dev/null 2>&1") == 0;
  };
  const std::string node_flags = has_websocket("") ? "" : "--experimental-websocket";
  if (!has_websocket(node_flags)) GTEST_SKIP() << "this node has no WebSocket (node 20.10 or later has it)";
  const fs::path out = dir_ / "webform.prn";
  std::ofstream(out).close();
  add("webform", "drv_jx730", "file://" + out.string());
  const fs::path profile = dir_ / "chromium-profile";
  fs::create_directories(profile);
  const auto [status, said] = run("node " + node_flags + " '" PRINTER_PAGE_SCRIPT "' chromium http://127.0.0.1:" +
                                  std::to_string(port_) + "/ webform newsprint-dither " + profile.string() +
                                  (::geteuid() == 0 ? " --no-sandbox" : ""));
  ASSERT_EQ(status, 0) << said;
  ASSERT_NE(said.find("\"ok\":true"), std::string::npos) << said;
  EXPECT_NE(said.find("webform"), std::string::npos) << "the home page does not list the printer:\n" << said;
  for (const char* shown : {"\"newsprint-dither\"", "\"diffusion-dither\"", "\"printhost-contrast\"", "\"printhost-brightness\""})
    EXPECT_NE(said.find(shown), std::string::npos) << shown << " is not in the form:\n" << said;
  EXPECT_NE(said.find("\"after\":\"newsprint-dither\""), std::string::npos) << "the form does not show the dither set:\n" << said;
  // The next job, with no dither of its own, prints with the one set.
  const Picture picture = pattern(1350, 1800, 3, 6);
  const fs::path pwg = dir_ / "webform.pwg", ppm = dir_ / "webform.ppm", reference = dir_ / "webform.ref.prn";
  write_pwg({picture}, "na_letter_8.5x11in", 180, 180, pwg);
  write_pnm(picture, ppm);
  print("webform", pwg, "image/pwg-raster", {});
  ASSERT_EQ(shell(printhost("print drv_jx730 " + ppm.string() + " --dither newsprint -o " + reference.string() + " 2>/dev/null")), 0);
  const fs::path plain = dir_ / "webform.plain.prn";
  ASSERT_EQ(shell(printhost("print drv_jx730 " + ppm.string() + " -o " + plain.string() + " 2>/dev/null")), 0);
  const std::string got = slurp(out), expected = slurp(reference);
  EXPECT_FALSE(expected == slurp(plain)) << "the dither makes no difference to this picture";
  EXPECT_TRUE(got == expected) << got.size() << " bytes printed, printhost print --dither newsprint makes " << expected.size() << "\n"
                               << log();
}

}  // namespace
