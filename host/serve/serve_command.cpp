// printhost serve: each virtual printer as a raw printing port. One connection is one job; its
// page goes to a PNG and a line of JSON to standard output. SIGTERM or SIGINT stops the
// listeners; the jobs already accepted run to their end, then the program exits 0.
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <dirent.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
#include "host/serve/job_queue.h"
#include "host/serve/serve_request.h"
#include "host/serve/stream_job.h"
#include "host/serve/tcp_listener.h"
#include "printers/registry.h"

namespace host {
namespace {

struct Served {
  PrinterPage page;
  std::unique_ptr<TcpListener> listener;
  long jobs = 0;
};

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

// The job lines on standard output. A line that cannot be written (the reader went away, the
// disk is full) is said once on standard error; serving goes on, and the exit status says so.
class JobLines {
 public:
  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    const std::string text = line + '\n';
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        fmt::print(stderr, "printhost: cannot write the job lines to standard output ({}); serving goes on without them\n",
                   n < 0 ? std::strerror(errno) : "nothing written");
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  bool failed() {
    std::lock_guard lock(mutex_);
    return failed_;
  }

 private:
  std::mutex mutex_;
  bool failed_ = false;
};

void check_out_dir(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw bad_input("--out " + dir + ": not a directory");
  if (::access(dir.c_str(), W_OK) != 0) throw bad_input("--out " + dir + ": " + std::strerror(errno));
}

// How many connections the descriptors allow: the soft limit less what is open now and a few for
// the libraries. A job's connection descriptor is closed before its page is opened, and the count
// of a job is given back only when the job has ended, so the descriptor a connection took is the
// one its page is written through: an accepted job can always write its page.
long descriptors_for_connections() {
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
  return std::max(1L, static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1L << 20)) - open - kSpare);
}

// A descriptor that is readable once a worker has ended a job.
class JobEnded {
 public:
  JobEnded() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw HostError(exit_status::job_failed, std::string("cannot make an event: ") + std::strerror(errno));
  }
  ~JobEnded() { ::close(fd_); }
  JobEnded(const JobEnded&) = delete;
  JobEnded& operator=(const JobEnded&) = delete;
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

// A connection accepted and not yet taken by a worker.
struct Pending {
  Connection connection;
  std::size_t printer = 0;  // index in `served`
  long sequence = 0;
};

}  // namespace

int serve(const ServeRequest& request) {
  check_out_dir(request.out_dir);
  JobOptions options;
  options.paper = request.paper;
  std::vector<Served> served;
  for (const auto& p : request.printers) {
    Served s{describe_printer_page(p.module, options), nullptr};
    if (!printers::make_virtual_printer(s.page.module, s.page.setup))
      throw bad_input("no virtual printer knows the stream of " + s.page.module);
    served.push_back(std::move(s));
  }
  // Every module is known before any port is taken.
  for (std::size_t i = 0; i < served.size(); ++i) served[i].listener = std::make_unique<TcpListener>(request.printers[i].listen);

  const int signals = stop_signals();  // before the workers start, so they inherit the mask
  const int workers = request.workers > 0 ? request.workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  JobLines lines;
  JobEnded ended;
  std::atomic<int> running{0};  // jobs handed to the workers and not ended
  {
    JobQueue queue(workers);
    const long descriptors = descriptors_for_connections();
    const std::size_t most_waiting = static_cast<std::size_t>(request.queue);
    for (const auto& s : served)
      if (!request.quiet) fmt::print(stderr, "printhost: {} listening on {}\n", s.page.module, s.listener->name());

    std::deque<Pending> pending;
    bool out_of_descriptors = false;  // accept said so; cleared when a job ends
    bool said_descriptors = false, said_queue = false;
    auto start_job = [&](Pending p) {
      Served& s = served[p.printer];
      const StreamJobSpec spec{&s.page, s.listener->name(), s.listener->port(), request.out_dir,
                               std::chrono::seconds(request.idle_seconds), std::chrono::seconds(request.max_seconds)};
      ++running;
      queue.push([spec, connection = p.connection, sequence = p.sequence, &lines, &running, &ended] {
        std::string line;
        try {
          line = job_line(run_stream_job(connection, spec, sequence));
        } catch (const std::exception&) {
          // Even the job line could not be made (out of memory): say which job it was.
          line = fmt::format(R"({{"module":"{}","listener":"{}","peer":"{}","job_error":"no job line: out of memory"}})",
                             spec.printer->module, spec.listener, connection.peer);
        }
        lines.write(line);
        --running;
        ended.post();
      });
    };

    std::vector<pollfd> polled;
    for (bool stopping = false; !stopping;) {
      while (!pending.empty() && running < workers) {
        start_job(std::move(pending.front()));
        pending.pop_front();
      }
      // Accepting stops while the descriptors or the queue are used up, and starts again when a
      // job ends: a listener polled then would be readable at once, and the loop would spin.
      const long connections = running + static_cast<long>(pending.size());
      const bool no_descriptors = out_of_descriptors || connections >= descriptors;
      const bool queue_full = pending.size() >= most_waiting;
      if (no_descriptors && !said_descriptors && !request.quiet) {
        fmt::print(stderr, "printhost: out of descriptors with {} connections open; accepting again when a job ends\n", connections);
        said_descriptors = true;
      }
      if (queue_full && !no_descriptors && !said_queue && !request.quiet) {
        fmt::print(stderr, "printhost: {} connections wait for a worker (--queue); accepting again when a job ends\n", pending.size());
        said_queue = true;
      }
      const bool accepting = !no_descriptors && !queue_full;
      polled.clear();
      polled.push_back({signals, POLLIN, 0});
      polled.push_back({ended.fd(), POLLIN, 0});
      if (accepting)
        for (const auto& s : served) polled.push_back({s.listener->fd(), POLLIN, 0});
      if (::poll(polled.data(), polled.size(), -1) < 0) {
        if (errno == EINTR) continue;
        throw HostError(exit_status::job_failed, std::string("cannot wait for connections: ") + std::strerror(errno));
      }
      if (polled[0].revents) stopping = true;
      if (polled[1].revents) {
        ended.clear();
        out_of_descriptors = false;
      }
      if (!accepting) continue;
      for (std::size_t i = 0; i < served.size(); ++i) {
        if (!polled[2 + i].revents) continue;
        Served& s = served[i];
        while (pending.size() < most_waiting && running + static_cast<long>(pending.size()) < descriptors) {
          int error = 0;
          auto connection = s.listener->accept_one(error);
          if (!connection) {
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) out_of_descriptors = true;
            if (error != EINTR && error != ECONNABORTED) break;
            continue;
          }
          pending.push_back({*connection, i, ++s.jobs});
        }
      }
    }
    for (auto& s : served) s.listener->close();
    if (!request.quiet) fmt::print(stderr, "printhost: stopped listening; finishing the jobs in progress\n");
    for (auto& p : pending) start_job(std::move(p));
  }  // the queue finishes every accepted job here
  ::close(signals);
  return lines.failed() ? exit_status::job_failed : exit_status::ok;
}

}  // namespace host
