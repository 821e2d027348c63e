// printhost serve: each virtual printer as a raw printing port. One connection is one job; its
// page goes to a PNG and a line of JSON to standard output. The accept loop holds each connection
// until its first bytes arrive, so a silent peer costs no worker. SIGTERM (or SIGINT, SIGHUP,
// SIGQUIT) stops the listeners and ends the connections that sent nothing; the jobs with bytes run
// to their end, then the program exits 0. A second signal ends those jobs too.
#include <fmt/format.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <dirent.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host_error.h"
#include "host/job/job_options.h"
#include "host/job/page_output.h"
#include "host/serve/job_lines.h"
#include "host/serve/job_queue.h"
#include "host/serve/serve_request.h"
#include "host/serve/stream_job.h"
#include "host/serve/tcp_listener.h"
#include "host/serve/tray/tray.h"
#include "printers/registry.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

struct Served {
  PrinterPage page;
  std::unique_ptr<TcpListener> listener;
  long jobs = 0;
  long long page_bytes = 0;  // the most memory one job of this printer can hold
};

// The most memory a job of a printer with `setup` holds: its paper may grow to twice the page's
// height (1024 rows at least) and a little wider than the page; each dot of it may cost half a
// byte of ink planes, three of light samples (the continuous-tone printers) and three of the
// picture taken out for the PNG, with room for a plane grown in place; and the job's own buffers.
long long page_bytes(const printers::PageSetup& setup) {
  const long long width = std::max(setup.page_width, 0) + 64;
  const long long rows = std::max(2LL * std::max(setup.page_height, 0), 1024LL);
  constexpr long long kBytesPerDot = 7;
  constexpr long long kJob = 8LL << 20;
  return width * rows * kBytesPerDot + kJob;
}

// SIGTERM, SIGINT, SIGHUP and SIGQUIT as a descriptor the accept loop polls; blocked in every
// thread, so each of them stops the server the same orderly way and no temporary page is left.
// SIGPIPE is ignored: a reader of the job lines that goes away is a write error, not the end.
int stop_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (fd < 0) throw HostError(exit_status::job_failed, std::string("cannot watch for signals: ") + std::strerror(errno));
  return fd;
}

// The pages' folder must be there and writable; a missing one is made when its parent is there
// (`--out pages/` in a fresh directory), and that is said.
void check_out_dir(const std::string& dir, bool quiet) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 && errno == ENOENT) {
    std::string name = dir;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const auto slash = name.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    struct stat parent_info {};
    if (::stat(parent.c_str(), &parent_info) == 0 && S_ISDIR(parent_info.st_mode)) {
      if (::mkdir(name.c_str(), 0777) != 0 && errno != EEXIST)
        throw bad_input("--out " + dir + ": cannot make the folder: " + std::strerror(errno));
      if (!quiet) fmt::print(stderr, "printhost: made the folder {} for the pages\n", dir);
    }
  }
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw bad_input("--out " + dir + ": not a directory");
  if (::access(dir.c_str(), W_OK) != 0) throw bad_input("--out " + dir + ": " + std::strerror(errno));
}

// How many connections the descriptors allow: the soft limit less what is open now, a few for
// the libraries and one for each worker's page. A stream of several jobs writes each page while
// its connection is still open, so a running job may hold two descriptors: the connection's,
// counted here, and the page's, kept aside for its worker. An accepted job can always write.
long descriptors_for_connections(int workers) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1L << 20;
  long open = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++open;
    ::closedir(dir);
    --open;  // the directory's own descriptor
  } else {
    open = 16;
  }
  constexpr long kSpare = 4;  // for what the libraries open now and then
  return std::max(1L, static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1L << 20)) - open - kSpare - workers);
}

// The CPUs this process may run on (a `taskset` or a container's cpuset narrows them), not the
// cores of the machine: one worker for each.
int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// An event as a descriptor the accept loop polls: readable once posted, until cleared.
class Event {
 public:
  Event() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw HostError(exit_status::job_failed, std::string("cannot make an event: ") + std::strerror(errno));
  }
  ~Event() { ::close(fd_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  int fd() const { return fd_; }
  void post() {
    const std::uint64_t one = 1;
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }
  void clear() {
    std::uint64_t count = 0;
    while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
};

// A connection accepted and not yet taken by a worker: waiting for its first bytes, or holding
// them (`ready`) until a worker is free.
struct Pending {
  Connection connection;
  std::size_t printer = 0;  // index in `served`
  long sequence = 0;
  Clock::time_point since;  // accepted
  bool ready = false;
};

// Whether the peer has sent anything: 1 it has, 0 it closed without a byte, -1 not yet, or
// -2 with `error` set when the connection failed.
int first_bytes(int fd, int& error) {
  char byte = 0;
  const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got > 0) return 1;
  if (got == 0) return 0;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -1;
  error = errno;
  return -2;
}

}  // namespace

int serve(const ServeRequest& request) {
  check_out_dir(request.out_dir, request.quiet);
  JobOptions options;
  options.paper = request.paper;
  std::vector<Served> served;
  for (const auto& p : request.printers) {
    Served s{describe_printer_page(p.module, options), nullptr};
    s.page_bytes = page_bytes(s.page.setup);
    if (!printers::make_virtual_printer(s.page.module, s.page.setup))
      throw bad_input("no virtual printer knows the stream of " + s.page.module);
    served.push_back(std::move(s));
  }
  // Every module is known before any port is taken.
  for (std::size_t i = 0; i < served.size(); ++i) served[i].listener = std::make_unique<TcpListener>(request.printers[i].listen);

  // A page's buffers come from the kernel and go back to it when the job ends. Left to itself, the
  // allocator raises this threshold after the first page and then keeps every freed page in the
  // arena of the worker that ran it: resident memory would grow with the workers, whatever the
  // budget says.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  const int signals = stop_signals();  // before the workers start, so they inherit the mask
  const int workers = request.workers > 0 ? request.workers : usable_cpus();
  JobLines lines(STDOUT_FILENO);
  Event ended;     // posted by a worker at the end of each job
  Event stop_jobs;  // posted once, never cleared: the jobs in progress end
  std::atomic<int> running{0};  // jobs handed to the workers and not ended
  // The memory the running jobs have reserved for their pages: a job starts only when its page
  // fits beside the others in the budget (or runs alone), and waits for room until then.
  const long long budget = static_cast<long long>(request.memory_mb) << 20;
  std::atomic<long long> reserved{0};
  long server_jobs = 0;  // the job number, counted over every listener
  std::unique_ptr<tray::Tray> tray;
  if (request.http) {
    tray = std::make_unique<tray::Tray>(request.out_dir);
    const int port = tray->start(request.http->host, request.http->port);
    if (!request.quiet) fmt::print(stderr, "printhost: the output tray on http://{}:{}/\n", request.http->host, port);
  }
  {
    JobQueue queue(workers);
    const long descriptors = descriptors_for_connections(workers);
    const std::size_t most_waiting = static_cast<std::size_t>(request.queue);
    for (const auto& s : served)
      if (!request.quiet) fmt::print(stderr, "printhost: {} listening on {}\n", s.page.module, s.listener->name());

    std::deque<Pending> pending;
    // Accept said there was no descriptor: cleared when a job or a waiting connection gives one
    // back, and after a second in any case (the descriptors may be another part's).
    bool out_of_descriptors = false;
    Clock::time_point out_since;
    bool said_descriptors = false, said_queue = false;
    int stops = 0;  // stop signals taken: the first stops listening, the second the jobs
    const auto idle = std::chrono::seconds(request.idle_seconds);
    auto start_job = [&](Pending p) {
      Served& s = served[p.printer];
      const StreamJobSpec spec{&s.page,        s.listener->name(), s.listener->port(), request.out_dir, idle,
                               std::chrono::seconds(request.max_seconds), request.min_rate, stop_jobs.fd(),
                               ++server_jobs,  tray != nullptr,    request.pdf,        tray != nullptr};
      ++running;
      reserved += s.page_bytes;
      queue.push([spec, connection = p.connection, sequence = p.sequence, bytes = s.page_bytes, &lines, &running,
                  &reserved, &ended, tray = tray.get()] {
        std::string line;
        try {
          const JobReport report = run_stream_job(connection, spec, sequence);
          line = job_line(report);
          if (tray) tray->add_job(report);
        } catch (const std::exception&) {
          // Even the job line could not be made (out of memory): say which job it was.
          line = fmt::format(R"({{"module":"{}","listener":"{}","peer":"{}","job_error":"no job line: out of memory"}})",
                             spec.printer->module, spec.listener, connection.peer);
        }
        lines.write(line);
        reserved -= bytes;
        --running;
        ended.post();
      });
    };
    // A connection ended before any worker read it still has its job line: nothing was read.
    auto end_pending = [&](Pending& p, std::string how) {
      const Served& s = served[p.printer];
      JobReport report;
      report.module = s.page.module;
      report.listener = s.listener->name();
      report.peer = p.connection.peer;
      report.ended = std::move(how);
      report.job = ++server_jobs;
      ::close(p.connection.fd);
      p.connection.fd = -1;
      out_of_descriptors = false;
      try {
        lines.write(job_line(report));
      } catch (const std::exception&) {
      }
    };
    auto drop_ended = [&] { std::erase_if(pending, [](const Pending& p) { return p.connection.fd < 0; }); };

    std::vector<pollfd> polled;
    std::vector<std::size_t> polled_pending;  // the index in `pending` of each polled connection
    for (;;) {
      // A worker takes a connection once its first bytes are there and its page fits in the
      // memory budget, in the order they came.
      for (auto it = pending.begin(); it != pending.end() && running < workers;) {
        if (!it->ready) {
          ++it;
          continue;
        }
        if (running > 0 && reserved + served[it->printer].page_bytes > budget) break;
        start_job(std::move(*it));
        it = pending.erase(it);
      }
      if (stops > 0 && pending.empty() && running == 0) break;
      // Accepting stops while the descriptors or the queue are used up, and starts again when a
      // job ends: a listener polled then would be readable at once, and the loop would spin.
      const long connections = running + static_cast<long>(pending.size());
      const bool no_descriptors = out_of_descriptors || connections >= descriptors;
      const bool queue_full = pending.size() >= most_waiting;
      if (stops == 0 && no_descriptors && !said_descriptors && !request.quiet) {
        fmt::print(stderr, "printhost: out of descriptors with {} connections open; accepting again when a job ends\n", connections);
        said_descriptors = true;
      }
      if (stops == 0 && queue_full && !no_descriptors && !said_queue && !request.quiet) {
        fmt::print(stderr, "printhost: {} connections wait (--queue); accepting again when one leaves\n", pending.size());
        said_queue = true;
      }
      const bool accepting = stops == 0 && !no_descriptors && !queue_full;
      polled.clear();
      polled_pending.clear();
      polled.push_back({signals, POLLIN, 0});
      polled.push_back({ended.fd(), POLLIN, 0});
      const std::size_t first_listener = polled.size();
      if (accepting)
        for (const auto& s : served) polled.push_back({s.listener->fd(), POLLIN, 0});
      const std::size_t first_waiting = polled.size();
      // A connection waiting for its first bytes is watched here, without a worker, up to the idle
      // limit; one that has them is not (it would be readable at once, again and again).
      auto now = Clock::now();
      auto wake = Clock::time_point::max();
      for (std::size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].ready) continue;
        polled.push_back({pending[i].connection.fd, POLLIN, 0});
        polled_pending.push_back(i);
        wake = std::min(wake, pending[i].since + idle);
      }
      if (out_of_descriptors) wake = std::min(wake, out_since + std::chrono::seconds(1));
      const int timeout = wake == Clock::time_point::max()
                              ? -1
                              : static_cast<int>(std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - now).count()));
      if (::poll(polled.data(), polled.size(), timeout) < 0) {
        if (errno == EINTR) continue;
        throw HostError(exit_status::job_failed, std::string("cannot wait for connections: ") + std::strerror(errno));
      }
      if (polled[1].revents) {
        ended.clear();
        out_of_descriptors = false;
      }
      now = Clock::now();
      if (out_of_descriptors && now - out_since >= std::chrono::seconds(1)) out_of_descriptors = false;
      for (std::size_t k = 0; k < polled_pending.size(); ++k) {
        Pending& p = pending[polled_pending[k]];
        if (polled[first_waiting + k].revents) {
          int error = 0;
          const int state = first_bytes(p.connection.fd, error);
          if (state == 1) p.ready = true;
          if (state == 0) end_pending(p, "closed");
          if (state == -2) end_pending(p, std::string("read error: ") + std::strerror(error));
        }
        if (p.connection.fd >= 0 && !p.ready && now - p.since >= idle) end_pending(p, "idle");
      }
      drop_ended();
      if (polled[0].revents) {
        signalfd_siginfo info{};
        while (::read(signals, &info, sizeof info) < 0 && errno == EINTR) {
        }
        if (++stops == 1) {
          // The listeners close, and a connection that has sent nothing is no job to wait for.
          for (auto& s : served) s.listener->close();
          for (auto& p : pending)
            if (!p.ready) end_pending(p, "stopped");
          if (!request.quiet) fmt::print(stderr, "printhost: stopped listening; finishing the jobs in progress (signal again to end them)\n");
        } else if (stops == 2) {
          // The jobs in progress end with what they have read, and the waiting ones with nothing.
          stop_jobs.post();
          for (auto& p : pending) end_pending(p, "stopped");
          if (!request.quiet) fmt::print(stderr, "printhost: ending the jobs in progress\n");
        }
        drop_ended();
        continue;
      }
      if (!accepting) continue;
      for (std::size_t i = 0; i < served.size(); ++i) {
        if (!polled[first_listener + i].revents) continue;
        Served& s = served[i];
        while (pending.size() < most_waiting && running + static_cast<long>(pending.size()) < descriptors) {
          int error = 0;
          auto connection = s.listener->accept_one(error);
          if (!connection) {
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
              out_of_descriptors = true;
              out_since = now;
            }
            if (error != EINTR && error != ECONNABORTED) break;
            continue;
          }
          pending.push_back({*connection, i, ++s.jobs, now, false});
        }
      }
    }
  }  // the queue finishes every accepted job here
  ::close(signals);
  // A reader that takes no line for a few seconds does not hold up the stop.
  return lines.finish(std::chrono::seconds(5)) ? exit_status::ok : exit_status::job_failed;
}

}  // namespace host
