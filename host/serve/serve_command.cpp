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

namespace host {
namespace {

struct Served {
  PrinterPage page;
  std::unique_ptr<TcpListener> listener;
  long jobs = 0;
};

// SIGTERM and SIGINT as a descriptor the accept loop polls; blocked in every thread.
int stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (fd < 0) throw HostError(exit_status::job_failed, std::string("cannot watch for signals: ") + std::strerror(errno));
  return fd;
}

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
  std::mutex output;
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
                                   std::chrono::seconds(request.idle_seconds), std::chrono::seconds(request.max_seconds)};
          const long sequence = ++s.jobs;
          queue.push([spec, connection = *connection, sequence, &output] {
            const std::string line = job_line(run_stream_job(connection, spec, sequence));
            std::lock_guard lock(output);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
          });
        }
      }
    }
    for (auto& s : served) s.listener->close();
    if (!request.quiet) fmt::print(stderr, "printhost: stopped listening; finishing the jobs in progress\n");
  }  // the queue finishes every accepted job here
  ::close(signals);
  return exit_status::ok;
}

}  // namespace host
