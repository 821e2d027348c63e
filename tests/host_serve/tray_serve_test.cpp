// serve --http: two streams sent to two printers come back on the tray page as jobs 1 and 2,
// their job lines carry the job number, start and duration, and the stream each job kept
// beside its page is the stream as it was sent.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tray_support.h"

// POSIX leaves this declaration to the program; posix_spawn below hands it on, so the server gets
// the test's environment.
extern char** environ;

namespace {

using namespace tray_test;
using namespace std::chrono_literals;

// Returns the exit status, or -1 when the program did not exit normally, for instance when a
// signal ended it. A shell reads the arguments, so callers quote their paths.
int run(const std::string& arguments) {
  const std::string command = "PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM " " + arguments;
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The port in what the server said on the line holding `what`, or 0.
int said_port(const std::string& said, const std::string& what) {
  // A line that holds the words but no address is passed over and the search goes on. The result 0
  // doubles as "not said yet", which the polling loop below relies on.
  std::istringstream lines(said);
  const std::regex port(R"(127\.0\.0\.1:(\d+))");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (line.find(what) != std::string::npos && std::regex_search(line, m, port)) return std::stoi(m[1]);
  }
  return 0;
}

TEST(TrayServe, TheTrayShowsTheJobsServeReceived) {
  const fs::path dir = make_temp_dir("tray_serve");
  ASSERT_FALSE(dir.empty());
  fs::create_directories(dir / "pages");
  // The position in this list ties everything together: streams[i], ports[i] and job number i + 1
  // all belong to jobs[i].
  const std::vector<std::pair<std::string, std::string>> jobs = {{"drv_dotmatrix", "--size 200x120"},
                                                                 {"drv_sep300_4paper", "--size 200x120 --color 2"}};
  std::vector<std::string> streams;
  for (const auto& [module, flags] : jobs) {
    const fs::path stream = dir / (module + ".prn");
    ASSERT_EQ(run("print " + module + " " SAMPLES_DIR "/chart.png " + flags + " -q -o '" + stream.string() + "'"), 0);
    streams.push_back(slurp(stream));
  }

  // With exec the shell is replaced by the server, so pid is the server's own and the signal and
  // exit status at the end are its own too. Job lines go to one file and messages to another, as
  // the test parses the first as JSON.
  const std::string command = "exec env PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM
                              " serve --module drv_dotmatrix --listen 127.0.0.1:0 --module drv_sep300_4paper --listen "
                              "127.0.0.1:0 --http 127.0.0.1:0 --out '" + (dir / "pages").string() + "' >'" +
                              (dir / "jobs").string() + "' 2>'" + (dir / "said").string() + "'";
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int http = 0, ports[2] = {0, 0};
  // Port 0 lets the system choose, so the real ports are known only from what the server says. The
  // wait is at most 400 times 50 ms, 20 seconds, and ends as soon as all three are there.
  for (int i = 0; i < 400 && !(http && ports[0] && ports[1]); ++i) {
    std::this_thread::sleep_for(50ms);
    const std::string said = slurp(dir / "said");
    http = said_port(said, "output tray");
    ports[0] = said_port(said, "drv_dotmatrix listening");
    ports[1] = said_port(said, "drv_sep300_4paper listening");
  }
  ASSERT_TRUE(http && ports[0] && ports[1]) << slurp(dir / "said");

  for (int i = 0; i < 2; ++i) {
    const int fd = connect_to(ports[i]);
    ASSERT_GE(fd, 0);
    // The whole stream must go in one write; the close after it tells the server that the job is
    // complete.
    ASSERT_EQ(::write(fd, streams[i].data(), streams[i].size()), static_cast<ssize_t>(streams[i].size()));
    ::close(fd);
    // One after the other, so that the job numbers follow the order sent.
    for (int wait = 0; wait < 400; ++wait) {
      std::string lines = slurp(dir / "jobs");
      // One newline is awaited after the first stream and two after the second. Running out of
      // time does not fail here but at the line count below.
      if (std::count(lines.begin(), lines.end(), '\n') > i) break;
      std::this_thread::sleep_for(50ms);
    }
  }
  std::vector<nlohmann::json> lines;
  std::istringstream text(slurp(dir / "jobs"));
  for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line));
  // Fatal, because the loop below indexes lines[0] and lines[1].
  ASSERT_EQ(lines.size(), 2u) << slurp(dir / "said");
  for (int i = 0; i < 2; ++i) {
    const auto& line = lines[i];
    SCOPED_TRACE(line.dump());
    EXPECT_EQ(line["job"], i + 1);
    EXPECT_EQ(line["module"], jobs[i].first);
    EXPECT_TRUE(std::regex_match(line["started"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // Zero is allowed, since a small job may take less time than the figure shows.
    EXPECT_GE(line["seconds"].get<double>(), 0.0);
    // Must come before the lookup: reading a missing key through a const JSON object is undefined.
    ASSERT_TRUE(line.contains("stream"));
    EXPECT_EQ(slurp(line["stream"].get<std::string>()), streams[i]);
    const Reply kept = request(http, "GET", "/jobs/" + std::to_string(i + 1) + ".prn");
    EXPECT_EQ(kept.status, 200);
    // The same bytes are checked twice, in the file named by the job line and as served over HTTP.
    EXPECT_EQ(kept.body, streams[i]);
    const Reply page = request(http, "GET", "/jobs/" + std::to_string(i + 1) + "/pages/1.png");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, slurp(line["files"][0].get<std::string>()));
  }
  const Reply page = request(http, "GET", "/");
  ASSERT_EQ(page.status, 200);
  const auto second = page.body.find(R"(id="job-2")"), first = page.body.find(R"(id="job-1")");
  ASSERT_NE(second, std::string::npos);
  ASSERT_NE(first, std::string::npos);
  // Newest first on the page means a smaller offset. Both were checked against npos above, without
  // which a missing job could pass as an order.
  EXPECT_LT(second, first);
  EXPECT_NE(page.body.find("drv_sep300_4paper"), std::string::npos);
  EXPECT_EQ(request(http, "POST", "/").status, 405);

  // A stream the printer cannot read from its first byte: a job entry and its trace up to the
  // error, but no page.
  {
    const int fd = connect_to(ports[1]);
    ASSERT_GE(fd, 0);
    const std::string garbage(64, '\x9C');
    ASSERT_EQ(::write(fd, garbage.data(), garbage.size()), static_cast<ssize_t>(garbage.size()));
    ::close(fd);
    for (int wait = 0; wait < 400; ++wait) {
      std::string all = slurp(dir / "jobs");
      // Two lines are there already, so this waits for the third.
      if (std::count(all.begin(), all.end(), '\n') > 2) break;
      std::this_thread::sleep_for(50ms);
    }
    std::istringstream again(slurp(dir / "jobs"));
    std::string line, last;
    while (std::getline(again, line)) last = line;
    // Each job is one line, appended in order, so the last line read is the garbage job's.
    const auto job = nlohmann::json::parse(last);
    EXPECT_EQ(job["job"], 3);
    EXPECT_EQ(job["pages"], 0) << job.dump();
    EXPECT_FALSE(job["error"].is_null()) << job.dump();
    const Reply trace = request(http, "GET", "/jobs/3/trace.json");
    ASSERT_EQ(trace.status, 200) << trace.body;
    const auto traced = nlohmann::json::parse(trace.body);
    // The error has to point at the very first byte, since none of the stream could be read.
    EXPECT_EQ(traced["error"]["offset"], 0) << trace.body;
    EXPECT_NE(request(http, "GET", "/").body.find(R"(id="job-3")"), std::string::npos);
  }

  ::kill(pid, SIGTERM);
  // Waiting for the server to end before the directory is removed keeps it from writing there
  // meanwhile. The exit must be a normal one with status 0; death by the signal itself would fail
  // WIFEXITED.
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(dir / "said");
  fs::remove_all(dir);
}

// An --http that cannot be used is refused in one line with status 2, naming the option.
TEST(TrayServe, RefusesAnHttpAddressItCannotUse) {
  // A port in use: taken here and held while the server tries it.
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname then writes the chosen port
  // back into the same struct.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &size);
  const std::string busy = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  // One case for each way to fail: no port at all, a port above 65535, and a well-formed address
  // that is already taken.
  const struct {
    std::string http;
    std::string says;
  } cases[] = {
      {"nonsense", "--http nonsense: give HOST:PORT"},
      {"127.0.0.1:70000", "--http 127.0.0.1:70000: give HOST:PORT"},
      {busy, "--http " + busy + ": cannot listen there"},
  };
  for (const auto& c : cases) {
    // Standard error is joined to the output because the pipe carries only the latter.
    const std::string command = "PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM
                                " serve --module drv_dotmatrix --listen 127.0.0.1:0 --http " + c.http + " 2>&1 </dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) said.append(block, n);
    // pclose gives a raw wait status, like system, so it is taken apart before comparing with 2.
    const int raw = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << c.http << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  ::close(taken);
}

}  // namespace
