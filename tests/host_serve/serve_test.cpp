// printhost serve as a client sees it: streams sent over TCP come back as the pages preview
// makes of them, one job line each, also when many arrive at once, when a stream is cut short,
// when the peer falls silent, when pages cannot be written, and when the server is stopped with
// jobs in flight.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

// POSIX leaves this declaration to the program; posix_spawn below gets it so that the server
// inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// The two macros are string literals that the compiler joins to their neighbours. The line goes
// through the shell, so callers may add redirections to the arguments. A program ended by a signal
// gives -1, which no expected exit status matches.
int run(const std::string& arguments) {
  const std::string command = "PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM " " + arguments;
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A picture of its own for every job: a flat colour of a size of its own, as a binary PPM.
fs::path write_picture(const fs::path& dir, int n) {
  // Sizes grow from 40 x 30 for picture 0 to 383 x 275 for picture 49, so two jobs mixed up would
  // differ in size even where colours are close. The casts below keep only the low byte: 37 x 7 =
  // 259 is written as 3.
  const int width = 40 + 7 * n, height = 30 + 5 * n;
  const fs::path path = dir / ("picture" + std::to_string(n) + ".ppm");
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (int i = 0; i < width * height; ++i) out << static_cast<char>(n * 37) << static_cast<char>(255 - n * 11) << static_cast<char>(n * 5);
  return path;
}

// The server as its own process; the ports it took are read from what it says on stderr.
class Server {
 public:
  // `out` is how --out spells the pages directory, dir/pages.
  // `ports` the port of each module (default: one the kernel picks); `jobs_to` where the job lines
  // go (default dir/jobs).
  // `shell` runs in the server's shell first (a `ulimit -n 48;`, say).
  Server(const fs::path& dir, const std::vector<std::string>& modules, const std::string& extra = "",
         const std::string& out = "", const std::vector<int>& ports = {}, const std::string& jobs_to = "",
         const std::string& shell = "")
      : dir_(dir) {
    std::string arguments;
    for (std::size_t i = 0; i < modules.size(); ++i)
      arguments += " --module " + modules[i] + " --listen 127.0.0.1:" + std::to_string(i < ports.size() ? ports[i] : 0);
    const std::string command = shell + "exec env PRINTHOST_MODULE_PATH=" MODULE_DIR " " PRINTHOST_PROGRAM " serve" + arguments +
                                " --out '" + (out.empty() ? (dir / "pages").string() : out) + "' " + extra + " >" +
                                (jobs_to.empty() ? (dir / "jobs").string() : jobs_to) + " 2>" + (dir / "said").string();
    fs::create_directories(dir / "pages");
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      ports_.clear();
      std::istringstream said(slurp(dir / "said"));
      for (std::string line; std::getline(said, line);)
        if (auto at = line.find(" listening on 127.0.0.1:"); at != std::string::npos)
          ports_.push_back(std::stoi(line.substr(at + 24)));
      if (ports_.size() == modules.size()) return;
      std::this_thread::sleep_for(20ms);
    }
  }
  ~Server() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  int port(std::size_t i) const { return ports_.at(i); }
  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0 && !ports_.empty(); }

  // The job lines so far, once there are at least `count` (or the wait ran out).
  std::vector<Json> jobs(std::size_t count, std::chrono::seconds wait = 60s) const {
    std::vector<Json> lines;
    for (auto until = std::chrono::steady_clock::now() + wait;;) {
      lines.clear();
      // Only whole lines: the server may be writing the next one.
      const std::string text = slurp(dir_ / "jobs");
      // Cuts the text after its last newline. With no newline yet, rfind gives npos, and npos + 1
      // wraps to 0, which leaves an empty text and no half-written line for the JSON parser to
      // throw on.
      std::istringstream in(text.substr(0, text.rfind('\n') + 1));
      for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
      // After the wait this may return fewer lines than asked for, so callers assert the size
      // before they index.
      if (lines.size() >= count || std::chrono::steady_clock::now() > until) return lines;
      std::this_thread::sleep_for(20ms);
    }
  }

  void signal(int signal) { ::kill(pid_, signal); }
  // `signal` (SIGTERM), then the exit status; -1 (and the server killed) when it has not exited
  // within `wait`.
  int stop(int signal = SIGTERM, std::chrono::seconds wait = 120s) {
    ::kill(pid_, signal);
    int raw = 0;
    for (auto until = std::chrono::steady_clock::now() + wait; ::waitpid(pid_, &raw, WNOHANG) == 0;) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &raw, 0);
        return status_ = -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  // Stays -1 until stop() has collected the exit status.
  int status_ = -1;
  std::vector<int> ports_;
};

// A client connection; its peer name is what the job line reports.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
    peer_ = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
    listener_ = "127.0.0.1:" + std::to_string(port);
  }
  ~Client() { close(); }
  bool connected() const { return connected_; }
  bool send_failed() const { return failed_; }
  const std::string& peer() const { return peer_; }
  const std::string& listener() const { return listener_; }
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);  // a peer the server ended is a failed send
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool failed_ = false;
  std::string peer_;
  std::string listener_;
};

class Serve : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* m : {"drv_jx730", "drv_paintjet"})
      if (!fs::exists(fs::path(MODULE_DIR) / (std::string(m) + ".so"))) GTEST_SKIP() << m << " is not built";
    scratch_.emplace(std::string("printhost_serve_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }

  // The stream `printhost print` makes of picture `n` through `module`.
  fs::path stream(const std::string& module, int n) {
    // Both the picture and the stream are named from n, so calls that run at the same time need
    // different numbers for one module.
    const fs::path out = dir_ / (module + "_" + std::to_string(n) + ".prn");
    EXPECT_EQ(run("print " + module + " " + write_picture(dir_, n).string() + " -q -o " + out.string()), 0);
    return out;
  }
  std::string preview(const std::string& module, const fs::path& stream) {
    // The picture lands beside the stream: drv_jx730_3.prn gives drv_jx730_3.preview.png.
    const fs::path png = fs::path(stream).replace_extension(".preview.png");
    EXPECT_EQ(run("preview " + stream.string() + " --module " + module + " -q -o " + png.string()), 0);
    return slurp(png);
  }

  std::optional<test_support::ScratchDir> scratch_;
  fs::path dir_;
};

// Jobs may finish in any order, so a line is found by its client's address. The pointer leads into
// the vector passed in and is valid only as long as that is; nullptr means no such line.
const Json* job_of(const std::vector<Json>& jobs, const std::string& peer) {
  for (const auto& j : jobs)
    if (j["peer"] == peer) return &j;
  return nullptr;
}

// Clients of two listeners may share a local port at once, so a client's job is known by both ends.
const Json* job_of(const std::vector<Json>& jobs, const Client& client) {
  for (const auto& j : jobs)
    if (j["peer"] == client.peer() && j["listener"] == client.listener()) return &j;
  return nullptr;
}

TEST_F(Serve, FiftyStreamsAtOnceComeBackAsTheirPreviews) {
  const std::vector<std::string> modules{"drv_jx730", "drv_paintjet"};
  constexpr int kJobs = 50;
  std::vector<std::future<fs::path>> made;
  for (int n = 0; n < kJobs; ++n) made.push_back(std::async(std::launch::async, [&, n] { return stream(modules[n % 2], n); }));
  std::vector<std::string> streams;
  for (auto& f : made) streams.push_back(slurp(f.get()));

  Server server(dir_, modules);
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  std::vector<std::unique_ptr<Client>> clients;
  for (int n = 0; n < kJobs; ++n) clients.push_back(std::make_unique<Client>(server.port(n % 2)));
  std::vector<std::thread> senders;
  for (int n = 0; n < kJobs; ++n)
    senders.emplace_back([&, n] {
      clients[n]->send(streams[n]);
      clients[n]->close();
    });
  for (auto& t : senders) t.join();

  for (int n = 0; n < kJobs; ++n) EXPECT_FALSE(clients[n]->send_failed()) << "client " << n << " could not send its stream";
  const auto jobs = server.jobs(kJobs);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), static_cast<std::size_t>(kJobs)) << slurp(dir_ / "said") << slurp(dir_ / "jobs");
  std::vector<std::future<std::string>> previews;
  for (int n = 0; n < kJobs; ++n)
    previews.push_back(std::async(std::launch::async, [&, n] {
      return preview(modules[n % 2], dir_ / (modules[n % 2] + "_" + std::to_string(n) + ".prn"));
    }));
  for (int n = 0; n < kJobs; ++n) {
    const Json* job = job_of(jobs, *clients[n]);
    ASSERT_NE(job, nullptr) << "no job line for client " << n << " (" << clients[n]->peer() << ")\n" << slurp(dir_ / "jobs");
    EXPECT_EQ((*job)["module"], modules[n % 2]);
    EXPECT_EQ((*job)["bytes"], streams[n].size());
    EXPECT_TRUE((*job)["error"].is_null()) << job->dump();
    ASSERT_EQ((*job)["files"].size(), 1u) << job->dump();
    EXPECT_TRUE(slurp((*job)["files"][0].get<std::string>()) == previews[n].get()) << "job " << n << " differs from its preview";
  }
}

TEST_F(Serve, StoppedWithJobsInFlightLosesNone) {
  const std::string whole = slurp(stream("drv_jx730", 3));
  Server server(dir_, {"drv_jx730"});
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  std::vector<std::unique_ptr<Client>> clients;
  for (int n = 0; n < 5; ++n) {
    clients.push_back(std::make_unique<Client>(server.port(0)));
    clients.back()->send(std::string_view(whole).substr(0, whole.size() / 2));
  }
  std::this_thread::sleep_for(300ms);  // every connection accepted and being read
  // stop() blocks until the server exits, so it needs its own thread while this one sends the
  // second halves.
  std::thread stopper([&] { EXPECT_EQ(server.stop(), 0); });
  // Gives the signal time to arrive, so that the rest of each stream is sent to a server already
  // told to stop.
  std::this_thread::sleep_for(200ms);
  for (auto& c : clients) {
    c->send(std::string_view(whole).substr(whole.size() / 2));
    c->close();
  }
  stopper.join();
  // The server has exited by now and will add no lines, so a short wait is enough.
  const auto jobs = server.jobs(5, 1s);
  ASSERT_EQ(jobs.size(), 5u);
  for (const auto& job : jobs) {
    EXPECT_EQ(job["bytes"], whole.size());
    EXPECT_TRUE(job["error"].is_null()) << job.dump();
    EXPECT_EQ(job["pages"], 1);
  }
  // The port number outlives the server, so a new connection to it must be refused.
  EXPECT_FALSE(Client(server.port(0)).connected()) << "still listening after SIGTERM";
}

TEST_F(Serve, CutStreamsSilentPeersAndGarbageEndTheirJobOnly) {
  const std::string whole = slurp(stream("drv_jx730", 4));
  Server server(dir_, {"drv_jx730"}, "--idle-seconds 1");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  const std::size_t cut = whole.size() / 3;
  std::string peers[4];
  {
    Client c(server.port(0));  // cut in the middle of a command
    c.send(std::string_view(whole).substr(0, cut));
    peers[0] = c.peer();
  }
  Client silent(server.port(0));  // sends a little, then nothing
  silent.send(std::string_view(whole).substr(0, 100));
  peers[1] = silent.peer();
  {
    Client c(server.port(0));
    c.send(std::string(5000, '\x9C'));
    peers[2] = c.peer();
  }
  {
    Client c(server.port(0));  // and the next whole job prints as ever
    c.send(whole);
    peers[3] = c.peer();
  }
  const auto jobs = server.jobs(4, 20s);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), 4u);

  const Json* cut_job = job_of(jobs, peers[0]);
  ASSERT_NE(cut_job, nullptr);
  EXPECT_EQ((*cut_job)["bytes"], cut);
  ASSERT_FALSE((*cut_job)["error"].is_null());
  EXPECT_LE((*cut_job)["error"]["offset"].get<std::size_t>(), cut);
  EXPECT_EQ((*cut_job)["files"].size(), 1u) << "a page of what arrived";

  const Json* silent_job = job_of(jobs, peers[1]);
  ASSERT_NE(silent_job, nullptr);
  EXPECT_EQ((*silent_job)["ended"], "idle");
  EXPECT_EQ((*silent_job)["bytes"], 100);

  const Json* garbage = job_of(jobs, peers[2]);
  ASSERT_NE(garbage, nullptr);
  ASSERT_FALSE((*garbage)["error"].is_null());
  EXPECT_EQ((*garbage)["error"]["offset"], 0);
  EXPECT_EQ((*garbage)["pages"], 0) << "a printer that understood nothing prints no page";
  EXPECT_TRUE((*garbage)["files"].empty());

  const Json* good = job_of(jobs, peers[3]);
  ASSERT_NE(good, nullptr);
  EXPECT_TRUE((*good)["error"].is_null()) << good->dump();
  EXPECT_EQ((*good)["bytes"], whole.size());
}

TEST_F(Serve, APageThatCannotBeWrittenIsReportedAndTheServerGoesOn) {
  const std::string whole = slurp(stream("drv_jx730", 5));
  Server server(dir_, {"drv_jx730"});
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  fs::remove_all(dir_ / "pages");  // the directory is gone
  std::string lost_peer, kept_peer;
  {
    Client c(server.port(0));
    c.send(whole);
    lost_peer = c.peer();
  }
  // Waits for the first job's line before the directory returns; otherwise its page might still be
  // written there and the expected error would not occur.
  server.jobs(1, 20s);
  fs::create_directories(dir_ / "pages");  // and back
  {
    Client c(server.port(0));
    c.send(whole);
    kept_peer = c.peer();
  }
  const auto jobs = server.jobs(2, 20s);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), 2u);
  const Json* lost = job_of(jobs, lost_peer);
  ASSERT_NE(lost, nullptr);
  EXPECT_FALSE((*lost)["write_error"].is_null());
  // The count covers pages written, not pages received, so the lost one leaves it at 0.
  EXPECT_EQ((*lost)["pages"], 0);
  const Json* kept = job_of(jobs, kept_peer);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE((*kept)["write_error"].is_null()) << kept->dump();
  EXPECT_EQ((*kept)["pages"], 1);
}

// The job line names the page as a path in the directory given, however --out ends.
TEST_F(Serve, APageIsNamedInTheDirectoryAsGiven) {
  const std::string whole = slurp(stream("drv_jx730", 6));
  // The trailing slash would show up as a double one in the reported name if the server merely
  // appended "/" and the file name.
  Server server(dir_, {"drv_jx730"}, "", (dir_ / "pages").string() + "/");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  {
    Client c(server.port(0));
    c.send(whole);
  }
  const auto jobs = server.jobs(1, 20s);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0]["files"].size(), 1u) << jobs[0].dump();
  const std::string file = jobs[0]["files"][0];
  EXPECT_EQ(fs::path(file).parent_path(), dir_ / "pages") << file;
  EXPECT_EQ(file.find("//"), std::string::npos) << file;
  EXPECT_TRUE(fs::exists(file)) << file;
}

// Names in the pages folder that are not pages: temporary files left behind.
std::vector<std::string> leftovers(const fs::path& pages) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(pages))
    if (entry.path().extension() != ".png" || entry.path().filename().string().front() == '.') left.push_back(entry.path().filename());
  return left;
}

// SIGHUP and SIGQUIT stop the server as SIGTERM does, and a reader of the job lines that goes
// away neither kills it nor loses a page: it says so once and the exit status tells.
TEST_F(Serve, HangUpQuitAndALostJobLineReaderLoseNoPage) {
  const std::string whole = slurp(stream("drv_jx730", 7));
  for (const int signal : {SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    fs::remove_all(dir_ / "pages");
    fs::remove(dir_ / "said");  // the ports of the last server are not this one's
    const fs::path fifo = dir_ / "lines";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] {
      std::ifstream in(fifo);  // takes one job line, then goes away
      std::string line;
      std::getline(in, line);
      return line;
    });
    Server server(dir_, {"drv_jx730"}, "--workers 2", "", {}, fifo.string());
    ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
    {
      Client c(server.port(0));
      c.send(whole);
    }
    EXPECT_NE(reader.get().find("\"pages\":1"), std::string::npos);
    for (int n = 0; n < 4; ++n) {
      Client c(server.port(0));
      c.send(whole);
    }
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::distance(fs::directory_iterator(dir_ / "pages"), {}) < 5 && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(server.stop(signal), 1) << "job lines were lost: " << slurp(dir_ / "said");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "pages"), {}), 5) << "every job wrote its page";
    EXPECT_TRUE(leftovers(dir_ / "pages").empty());
    const std::string said = slurp(dir_ / "said");
    const auto first = said.find("cannot write the job lines");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("cannot write the job lines", first + 1), std::string::npos) << "said once";
  }
}

// A reader of the job lines that stops reading without going away holds up neither accepting nor
// a job: every job still writes its page, the stop does not wait long on the reader, and what the
// reader was given is whole lines.
TEST_F(Serve, AReaderThatStopsReadingHoldsUpNoJob) {
  const std::string whole = slurp(stream("drv_jx730", 9));
  const fs::path fifo = dir_ / "lines";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // and reads nothing
  ASSERT_GE(reader, 0);
  ::fcntl(reader, F_SETPIPE_SZ, 4096);  // a few job lines fill it
  Server server(dir_, {"drv_jx730"}, "--workers 2", "", {}, fifo.string());
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  constexpr int kJobs = 40;
  for (int n = 0; n < kJobs; ++n) {
    Client c(server.port(0));
    c.send(whole);
  }
  for (auto until = std::chrono::steady_clock::now() + 60s;
       std::distance(fs::directory_iterator(dir_ / "pages"), {}) < kJobs && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "pages"), {}), kJobs) << "jobs waited on the reader";
  EXPECT_EQ(server.stop(SIGTERM, 30s), 1) << slurp(dir_ / "said");
  EXPECT_NE(slurp(dir_ / "said").find("not written"), std::string::npos) << slurp(dir_ / "said");
  std::string given;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) given.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  ASSERT_FALSE(given.empty());
  EXPECT_EQ(given.back(), '\n');
  std::istringstream lines(given);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(Json::accept(line)) << line;
}

// A page never replaces another: a page of the same name already in the folder (a restart in the
// same second, the same port on IPv4 and IPv6) stays, and the job's page steps to a new name.
// An --out name that is not UTF-8 is written escaped in the job line.
TEST_F(Serve, APageNeverReplacesAnotherAndAnyNameIsReported) {
  const std::string whole = slurp(stream("drv_jx730", 8));
  int port = 0;
  {  // a free port, asked of the kernel
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin_port);
    ::close(fd);
  }
  const fs::path pages = dir_ / "pages\xff";  // not UTF-8
  fs::create_directories(pages);
  // The names the first job can have in the next seconds, taken already.
  std::vector<fs::path> taken;
  for (int s = 0; s < 8; ++s) {
    const std::time_t when = std::time(nullptr) + s;
    std::tm local{};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    taken.push_back(pages / (std::string(stamp) + "-drv_jx730-" + std::to_string(port) + "-000001.png"));
    std::ofstream(taken.back()) << "taken";
  }
  Server server(dir_, {"drv_jx730"}, "", pages.string(), {port});
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  {
    Client c(server.port(0));
    c.send(whole);
  }
  const auto jobs = server.jobs(1, 20s);
  EXPECT_EQ(server.stop(), 0) << slurp(dir_ / "said");
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0]["files"].size(), 1u) << jobs[0].dump();
  const std::string file = jobs[0]["files"][0];
  EXPECT_NE(file.find("pages\\xFF/"), std::string::npos) << file;
  EXPECT_NE(file.find("-000001-2.png"), std::string::npos) << file;
  for (const auto& t : taken) EXPECT_EQ(slurp(t), "taken") << t;
  EXPECT_EQ(std::distance(fs::directory_iterator(pages), {}), 9);
}

// The CPU time a process has used so far (user and system), in clock ticks.
long cpu_ticks(pid_t pid) {
  const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // past the name, which may hold spaces
  std::string field;
  long utime = 0, stime = 0;
  for (int n = 3; fields >> field; ++n) {  // field 3 is the state
    if (n == 14) utime = std::stol(field);
    if (n == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

// How many times `text` holds `part`.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Out of descriptors, the server stops accepting (and says so once) instead of spinning on the
// listener, and every job it takes later still writes its page.
TEST_F(Serve, OutOfDescriptorsItWaitsWithoutSpinningAndEveryJobWritesItsPage) {
  const std::string whole = slurp(stream("drv_jx730", 9));
  Server server(dir_, {"drv_jx730"}, "--workers 2", "", {}, "", "ulimit -n 40; ");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  std::vector<std::unique_ptr<Client>> silent;  // more than the descriptors: the rest wait in the backlog
  for (int n = 0; n < 60; ++n) silent.push_back(std::make_unique<Client>(server.port(0)));
  for (auto until = std::chrono::steady_clock::now() + 20s;
       slurp(dir_ / "said").find("out of descriptors") == std::string::npos && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(slurp(dir_ / "said").find("out of descriptors"), std::string::npos) << slurp(dir_ / "said");
  const long before = cpu_ticks(server.pid());
  std::this_thread::sleep_for(1s);
  const long used = cpu_ticks(server.pid()) - before;
  EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 5) << "the server spun while it could not accept";

  std::vector<std::string> peers;  // jobs sent in full while the descriptors are taken
  for (int n = 0; n < 10; ++n) {
    Client c(server.port(0));
    c.send(whole);
    peers.push_back(c.peer());
  }
  silent.clear();
  const auto jobs = server.jobs(70, 60s);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), 70u) << slurp(dir_ / "said");
  for (const auto& peer : peers) {
    const Json* job = job_of(jobs, peer);
    ASSERT_NE(job, nullptr) << peer;
    EXPECT_EQ((*job)["bytes"], whole.size());
    EXPECT_EQ((*job)["pages"], 1) << job->dump();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "pages"), {}), 10);
  EXPECT_TRUE(leftovers(dir_ / "pages").empty());
  EXPECT_EQ(count_of(slurp(dir_ / "said"), "out of descriptors"), 1) << slurp(dir_ / "said");
}

// With --queue connections waiting, the server stops accepting (said once) and the kernel holds
// the rest; as the waiting ones go idle the others come in, and a real job among them prints.
TEST_F(Serve, AFullQueueStopsAcceptingUntilOneLeaves) {
  const std::string whole = slurp(stream("drv_jx730", 15));
  Server server(dir_, {"drv_jx730"}, "--queue 4 --idle-seconds 1 --workers 1");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  std::vector<std::unique_ptr<Client>> silent;
  for (int n = 0; n < 10; ++n) silent.push_back(std::make_unique<Client>(server.port(0)));
  std::string peer;
  {
    Client c(server.port(0));
    c.send(whole);
    peer = c.peer();
  }
  const auto jobs = server.jobs(11, 60s);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), 11u) << slurp(dir_ / "said");
  const Json* job = job_of(jobs, peer);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ((*job)["pages"], 1) << job->dump();
  int idle = 0;
  for (const auto& j : jobs) idle += j["ended"] == "idle";
  EXPECT_EQ(idle, 10);
  EXPECT_EQ(count_of(slurp(dir_ / "said"), "connections wait (--queue)"), 1) << slurp(dir_ / "said");
}

// Silent connections wait for their first bytes without a worker: a job that sends comes first.
TEST_F(Serve, SilentPeersTakeNoWorker) {
  const std::string whole = slurp(stream("drv_jx730", 10));
  Server server(dir_, {"drv_jx730"}, "--workers 1 --idle-seconds 60");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  std::vector<std::unique_ptr<Client>> silent;
  for (int n = 0; n < 15; ++n) silent.push_back(std::make_unique<Client>(server.port(0)));
  std::string peer;
  {
    Client c(server.port(0));
    c.send(whole);
    peer = c.peer();
  }
  const auto jobs = server.jobs(1, 30s);
  ASSERT_EQ(jobs.size(), 1u) << "the job waited behind the silent connections";
  EXPECT_EQ(jobs[0]["peer"], peer);
  EXPECT_EQ(jobs[0]["pages"], 1);
  silent.clear();
  EXPECT_EQ(server.jobs(16, 30s).size(), 16u);
  EXPECT_EQ(server.stop(), 0);
}

// A peer must keep up --min-rate over each --idle-seconds: a dribbler is ended, a sender is not.
TEST_F(Serve, APeerThatDribblesIsEndedAsTooSlow) {
  const std::string whole = slurp(stream("drv_jx730", 11));
  struct Case {
    const char* name;
    std::size_t chunk;  // bytes a send
    std::chrono::milliseconds pause;
    const char* ended;
  } cases[] = {
      {"a byte every 50 ms", 1, 50ms, "too slow"},
      {"the stream in 4 KiB pieces", 4096, 1ms, "closed"},
  };
  Server server(dir_, {"drv_jx730"}, "--workers 1 --idle-seconds 1 --min-rate 1000");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(server.port(0));
    std::atomic<bool> done{false};
    std::thread sender([&] {
      for (std::size_t at = 0; at < whole.size() && !done && !client.send_failed(); at += c.chunk) {
        client.send(std::string_view(whole).substr(at, c.chunk));
        std::this_thread::sleep_for(c.pause);
      }
      client.close();
    });
    const auto jobs = server.jobs(++n, 60s);
    done = true;
    sender.join();
    ASSERT_EQ(jobs.size(), n);
    EXPECT_EQ(jobs.back()["ended"], c.ended) << jobs.back().dump();
  }
  EXPECT_EQ(server.stop(), 0);
}

// The first SIGTERM ends the connections that sent nothing at once and lets the jobs with bytes
// go on; the second ends those jobs, each with its job line.
TEST_F(Serve, ASecondStopEndsTheJobsInProgress) {
  const std::string whole = slurp(stream("drv_jx730", 12));
  Server server(dir_, {"drv_jx730"}, "--workers 2 --idle-seconds 120");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  std::vector<std::unique_ptr<Client>> busy, silent;
  for (int n = 0; n < 2; ++n) {
    busy.push_back(std::make_unique<Client>(server.port(0)));
    busy.back()->send(std::string_view(whole).substr(0, whole.size() / 2));
  }
  for (int n = 0; n < 45; ++n) silent.push_back(std::make_unique<Client>(server.port(0)));
  std::this_thread::sleep_for(300ms);  // every connection accepted
  server.signal(SIGTERM);
  const auto first = server.jobs(45, 30s);
  ASSERT_EQ(first.size(), 45u) << slurp(dir_ / "said");
  for (const auto& job : first) {
    EXPECT_EQ(job["ended"], "stopped") << job.dump();
    EXPECT_EQ(job["bytes"], 0);
  }
  EXPECT_EQ(server.stop(SIGTERM, 30s), 0) << slurp(dir_ / "said");
  const auto jobs = server.jobs(47, 1s);
  ASSERT_EQ(jobs.size(), 47u);
  for (const auto& c : busy) {
    const Json* job = job_of(jobs, *c);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ((*job)["ended"], "stopped");
    EXPECT_EQ((*job)["bytes"], whole.size() / 2);
    EXPECT_EQ((*job)["pages"], 1) << "a page of what arrived";
  }
  EXPECT_TRUE(leftovers(dir_ / "pages").empty());
}

// A job starts only when its page fits in --memory beside the jobs running: the second job waits
// for the first (a drv_jx730 page may grow to some 44 MiB, so 60 hold one), then prints.
TEST_F(Serve, AJobWaitsForRoomInTheMemoryBudget) {
  const std::string whole = slurp(stream("drv_jx730", 13));
  Server server(dir_, {"drv_jx730"}, "--workers 4 --memory 60");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  Client first(server.port(0));
  first.send(std::string_view(whole).substr(0, whole.size() / 2));
  std::this_thread::sleep_for(300ms);  // the first job is reading
  std::string second;
  {
    Client c(server.port(0));
    c.send(whole);
    second = c.peer();
  }
  EXPECT_TRUE(server.jobs(1, 2s).empty()) << "the second job did not wait for room";
  first.send(std::string_view(whole).substr(whole.size() / 2));
  first.close();
  const auto jobs = server.jobs(2, 30s);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0]["peer"], first.peer());
  EXPECT_EQ(jobs[1]["peer"], second);
  for (const auto& job : jobs) EXPECT_EQ(job["pages"], 1) << job.dump();
}

// A number from a "Name:\tvalue" line of /proc/PID/status (kB for the memory lines).
long status_value(pid_t pid, const std::string& name) {
  std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

// Without --workers the pool has a worker for each CPU the process may run on: under a taskset
// of two CPUs it has as many threads as a server told --workers 2.
TEST_F(Serve, TheDefaultPoolFollowsTheCpusItMayRunOn) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  if (cpus.size() < 2 || CPU_COUNT(&set) < 3) GTEST_SKIP() << "fewer than three CPUs to run on";
  if (std::system("command -v taskset >/dev/null") != 0) GTEST_SKIP() << "no taskset";
  const std::string pin = "taskset -pc " + std::to_string(cpus[0]) + "," + std::to_string(cpus[1]) + " $$ >/dev/null && ";
  long threads[2] = {};
  for (int run = 0; run < 2; ++run) {
    fs::remove(dir_ / "said");
    Server server(dir_, {"drv_jx730"}, run == 0 ? "" : "--workers 2", "", {}, "", run == 0 ? pin : "");
    ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
    threads[run] = status_value(server.pid(), "Threads");
    EXPECT_EQ(server.stop(), 0);
  }
  EXPECT_EQ(threads[0], threads[1]) << "threads under a taskset of two CPUs, and with --workers 2";
}

// A missing --out folder whose parent is there is made (and said); one deeper is refused.
TEST_F(Serve, AMissingPagesFolderIsMadeWhenItsParentIsThere) {
  const std::string whole = slurp(stream("drv_jx730", 14));
  const fs::path fresh = dir_ / "fresh";
  Server server(dir_, {"drv_jx730"}, "", fresh.string() + "/");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  EXPECT_NE(slurp(dir_ / "said").find("made the folder"), std::string::npos) << slurp(dir_ / "said");
  {
    Client c(server.port(0));
    c.send(whole);
  }
  const auto jobs = server.jobs(1, 20s);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0]["files"].size(), 1u) << jobs[0].dump();
  EXPECT_EQ(fs::path(jobs[0]["files"][0].get<std::string>()).parent_path(), fresh);
  EXPECT_EQ(run("serve --module drv_jx730 --listen 127.0.0.1:0 --out " + (dir_ / "missing" / "pages").string() + " 2>/dev/null"), 2);
  EXPECT_FALSE(fs::exists(dir_ / "missing")) << "a folder two levels down is not made";
}

// A stream of several jobs (copies, pages of a document, streams sent one after another) comes
// back as a page for each job, in order, each equal to that job's own preview.
TEST_F(Serve, AStreamOfSeveralJobsWritesAPageForEach) {
  std::vector<fs::path> jobs_sent;
  std::string stream_bytes;
  for (int n : {9, 10, 11}) {
    jobs_sent.push_back(stream("drv_paintjet", n));
    stream_bytes += slurp(jobs_sent.back());
  }
  Server server(dir_, {"drv_paintjet"});
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  {
    Client c(server.port(0));
    c.send(stream_bytes);
  }
  const auto jobs = server.jobs(1, 20s);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["pages"], 3) << jobs[0].dump();
  EXPECT_TRUE(jobs[0]["error"].is_null()) << jobs[0].dump();
  ASSERT_EQ(jobs[0]["files"].size(), 3u) << jobs[0].dump();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(slurp(jobs[0]["files"][i].get<std::string>()) == preview("drv_paintjet", jobs_sent[i]))
        << jobs[0]["files"][i] << " is not the preview of job " << i + 1;
  }
}

// --format pdf: each job's pages as the pages of one PDF.
TEST_F(Serve, FormatPdfWritesEachJobAsOnePdf) {
  if (std::system("command -v pdfinfo >/dev/null") != 0) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  const std::string stream_bytes = slurp(stream("drv_paintjet", 12)) + slurp(stream("drv_paintjet", 13));
  Server server(dir_, {"drv_paintjet"}, "--format pdf");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");
  {
    Client c(server.port(0));
    c.send(stream_bytes);
  }
  const auto jobs = server.jobs(1, 20s);
  EXPECT_EQ(server.stop(), 0);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["pages"], 2) << jobs[0].dump();
  ASSERT_EQ(jobs[0]["files"].size(), 1u) << jobs[0].dump();
  const std::string pdf = jobs[0]["files"][0];
  EXPECT_EQ(fs::path(pdf).extension(), ".pdf");
  const fs::path info = dir_ / "info";
  ASSERT_EQ(std::system(("pdfinfo '" + pdf + "' >" + info.string()).c_str()), 0);
  EXPECT_NE(slurp(info).find("Pages:           2"), std::string::npos) << slurp(info);
  EXPECT_EQ(run("serve --module drv_paintjet --format pdf --http 0 2>/dev/null"), 2) << "the tray shows PNG pages";
}

// --listen takes a host name as well as a numeric address.
TEST_F(Serve, ListensOnAHostName) {
  const fs::path err = dir_ / "err";
  EXPECT_EQ(run("serve --module drv_jx730 --listen localhost:0 --out '" + dir_.string() + "' 2>" + err.string() +
                " & sleep 1; kill -TERM $!; wait $!"),
            0)
      << slurp(err);
  const std::string said = slurp(err);
  EXPECT_TRUE(said.find("listening on 127.0.0.1:") != std::string::npos || said.find("listening on [::1]:") != std::string::npos)
      << said;
  EXPECT_EQ(run("serve --module drv_jx730 --listen nosuchhost.invalid:0 2>" + err.string()), 2);
  EXPECT_NE(slurp(err).find("cannot listen on nosuchhost.invalid:0"), std::string::npos) << slurp(err);
}

TEST_F(Serve, RefusesWhatCannotBeServed) {
  struct Case {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"serve --module drv_jx7300", "drv_jx7300"},
      {"serve --module drv_jx730 --listen 127.0.0.1:99999", "--listen"},
      {"serve --module drv_jx730 --listen 127.0.0.1:0 --listen 127.0.0.1:0", "one --listen for every --module"},
      {"serve --module drv_jx730 --listen 127.0.0.1:0 --out /nonexistent/pages", "not a directory"},
      {"serve --module drv_jx730 --listen 127.0.0.1:0 --memory 8", "--memory"},
      {"serve --module drv_jx730 --listen 127.0.0.1:0 --min-rate -1", "--min-rate"},
      {"serve --module drv_jx730 --listen 127.0.0.1:0 --queue 0", "--queue"},
  };
  for (const auto& c : cases) {
    const fs::path err = dir_ / "err";
    EXPECT_EQ(run(std::string(c.arguments) + " 2>" + err.string()), 2) << c.arguments;
    EXPECT_NE(slurp(err).find(c.says), std::string::npos) << c.arguments << ": " << slurp(err);
  }
}

// The attacks together against one server short of descriptors, loopback only, bounded in count
// and time: silent connections past the descriptors, dribblers, real jobs sent meanwhile, and a
// stop with many silent connections. Every job a client finished sending has its job line and its
// page, no temporary file is left, the peak memory stays in the budget, the server uses no CPU
// while it cannot accept, and the stop is prompt.
TEST_F(Serve, UnderAttackEveryJobSentPrintsWithinItsBudgets) {
  const std::vector<std::string> modules{"drv_jx730", "drv_paintjet"};
  constexpr int kJobs = 30, kSilent = 60, kDribblers = 4, kLastSilent = 40;
  constexpr long kMemoryMb = 100;  // two drv_jx730 pages at most, of eight workers
  std::vector<std::string> streams;
  for (int n = 0; n < 4; ++n) streams.push_back(slurp(stream(modules[n % 2], 20 + n)));
  Server server(dir_, modules,
                "--workers 8 --idle-seconds 2 --min-rate 4000 --queue 100 --memory " + std::to_string(kMemoryMb), "", {}, "",
                "ulimit -n 48; ");
  ASSERT_TRUE(server.started()) << slurp(dir_ / "said");

  // More silent connections than descriptors: the server stops accepting and stays still.
  std::vector<std::unique_ptr<Client>> silent;
  for (int n = 0; n < kSilent; ++n) silent.push_back(std::make_unique<Client>(server.port(n % 2)));
  for (auto until = std::chrono::steady_clock::now() + 20s;
       slurp(dir_ / "said").find("out of descriptors") == std::string::npos && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(slurp(dir_ / "said").find("out of descriptors"), std::string::npos) << slurp(dir_ / "said");
  const long before = cpu_ticks(server.pid());
  std::this_thread::sleep_for(1s);
  EXPECT_LT(cpu_ticks(server.pid()) - before, ::sysconf(_SC_CLK_TCK) / 5) << "the server spun while it could not accept";

  // Dribblers and real jobs queue up behind them; the silent ones go idle and make room.
  std::atomic<bool> done{false};
  std::vector<std::unique_ptr<Client>> dribblers;
  for (int n = 0; n < kDribblers; ++n) dribblers.push_back(std::make_unique<Client>(server.port(n % 2)));
  std::vector<std::thread> threads;
  for (auto& d : dribblers)
    threads.emplace_back([&, client = d.get()] {
      for (std::size_t at = 0; at < streams[0].size() && !done && !client->send_failed(); ++at) {
        client->send(std::string_view(streams[0]).substr(at, 1));
        std::this_thread::sleep_for(100ms);
      }
    });
  // Each sender connects just before it sends: a connection held open with nothing sent for longer
  // than --idle-seconds is rightly ended as idle, which a client only learns by reading.
  std::vector<std::unique_ptr<Client>> senders(kJobs);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int n = t; n < kJobs; n += 6) {
        senders[n] = std::make_unique<Client>(server.port(n % 2));
        senders[n]->send(streams[n % 4]);
        senders[n]->close();
      }
    });
  const auto jobs = server.jobs(kSilent + kDribblers + kJobs, 90s);
  done = true;
  for (auto& t : threads) t.join();
  silent.clear();
  dribblers.clear();
  ASSERT_EQ(jobs.size(), static_cast<std::size_t>(kSilent + kDribblers + kJobs)) << slurp(dir_ / "said");

  // Then a stop with many silent connections open.
  for (int n = 0; n < kLastSilent; ++n) silent.push_back(std::make_unique<Client>(server.port(n % 2)));
  std::this_thread::sleep_for(300ms);
  const long peak_kb = status_value(server.pid(), "VmHWM");
  EXPECT_EQ(server.stop(SIGTERM, 20s), 0) << "no prompt stop: " << slurp(dir_ / "said");
  EXPECT_GT(peak_kb, 0);
  RecordProperty("peak_kb", std::to_string(peak_kb));
  EXPECT_LE(peak_kb, kMemoryMb * 1024) << "peak resident memory beyond --memory";

  std::map<std::string, int> ended;
  for (const auto& job : server.jobs(0, 1s)) ++ended[job["ended"].get<std::string>()];
  EXPECT_EQ(ended["too slow"], kDribblers);
  EXPECT_EQ(ended["idle"], kSilent);
  EXPECT_EQ(ended["closed"], kJobs);
  EXPECT_LE(ended["stopped"], kLastSilent);
  for (int n = 0; n < kJobs; ++n) {
    EXPECT_FALSE(senders[n]->send_failed()) << "job " << n;
    const Json* job = job_of(jobs, *senders[n]);
    ASSERT_NE(job, nullptr) << "no job line for job " << n;
    EXPECT_EQ((*job)["bytes"], streams[n % 4].size());
    EXPECT_TRUE((*job)["error"].is_null()) << job->dump();
    ASSERT_EQ((*job)["files"].size(), 1u) << job->dump();
    EXPECT_TRUE(fs::exists((*job)["files"][0].get<std::string>()));
  }
  EXPECT_TRUE(leftovers(dir_ / "pages").empty());
}

}  // namespace
