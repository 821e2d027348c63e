// printhost serve: each virtual printer as a raw printing port. One connection is one job; its
// page goes to a PNG and a line of JSON to standard output. SIGTERM or SIGINT stops the
// listeners; the jobs already accepted run to their end, then the program exits 0.
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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
#include "host/serve/tray/tray.h"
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
  long server_jobs = 0;  // the job number, counted over every listener
  std::unique_ptr<tray::Tray> tray;
  if (request.http) {
    tray = std::make_unique<tray::Tray>(request.out_dir);
    const int port = tray->start(request.http->host, request.http->port);
    if (!request.quiet) fmt::print(stderr, "printhost: the output tray on http://{}:{}/\n", request.http->host, port);
  }
  {
    JobQueue queue(workers);
    for (const auto& s : served)
      if (!request.quiet) fmt::print(stderr, "printhost: {} listening on {}\n", s.page.module, s.listener->name());

    std::vector<pollfd> polled;
    for (const auto& s : served) polled.push_back({s.listener->fd(), POLLIN, 0});
    polled.push_back({signals, POLLIN, 0});
    for (bool stopping = false; !stopping;) {
      if (::poll(polled.data(), polled.size(), -1) < 0) {
        if (errno == EINTR) continue;
        throw HostError(exit_status::job_failed, std::string("cannot wait for connections: ") + std::strerror(errno));
      }
      if (polled.back().revents) stopping = true;
      for (std::size_t i = 0; i < served.size(); ++i) {
        if (!polled[i].revents) continue;
        Served& s = served[i];
        while (auto connection = s.listener->accept_one()) {
          const StreamJobSpec spec{&s.page, s.listener->name(), s.listener->port(), request.out_dir,
                                   std::chrono::seconds(request.idle_seconds), std::chrono::seconds(request.max_seconds),
                                   ++server_jobs, tray != nullptr};
          const long sequence = ++s.jobs;
          queue.push([spec, connection = *connection, sequence, &lines, tray = tray.get()] {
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
          });
        }
      }
    }
    for (auto& s : served) s.listener->close();
    if (!request.quiet) fmt::print(stderr, "printhost: stopped listening; finishing the jobs in progress\n");
  }  // the queue finishes every accepted job here
  ::close(signals);
  return lines.failed() ? exit_status::job_failed : exit_status::ok;
}

}  // namespace host
