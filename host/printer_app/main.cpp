// printhost-printer-app: every printhost module as an IPP Everywhere printer, with PAPPL's
// standard sub-commands (server, add, delete, devices, drivers, jobs, submit, cancel, status,
// options, shutdown) and web interface.
#include <pappl/pappl.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>

#include "host/printer_app/app.h"
#include "host/printer_app/devices.h"

namespace {

// The socket the sub-commands reach the server by, named as PAPPL names it.
std::string server_socket(const char* base_name) {
  if (::getuid() == 0) return std::string("/run/") + base_name + ".sock";
  std::error_code error;
  const std::filesystem::path tmp = std::filesystem::temp_directory_path(error);  // $TMPDIR, as PAPPL takes it
  return (tmp / (std::string(base_name) + std::to_string(::getuid()) + ".sock")).string();
}

}  // namespace

int main(int argc, char* argv[]) {
  host::printer_app::App app;
  app.listeners_required = !(argc > 1 && std::strcmp(argv[1], "drivers") == 0);
  const bool server = argc > 1 && std::strcmp(argv[1], "server") == 0;
  if (server) {
    // The server reads nothing from a terminal it was started on: a module job would take an Esc
    // typed there as a request to stop the page being printed.
    if (::isatty(STDIN_FILENO))
      if (const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC); none >= 0) {
        ::dup2(none, STDIN_FILENO);
        ::close(none);
      }
    // SIGTERM and Ctrl-C reach the server through one thread of its own, whatever the other
    // threads are doing: held in every thread (those made later inherit the mask), taken here.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // PAPPL's loop looks whether to shut down each time its wait for connections ends, which
    // may be many seconds apart; a signal of no other use cuts each wait short until it has.
    struct sigaction wake {};
    wake.sa_handler = [](int) {};
    sigemptyset(&wake.sa_mask);
    sigaction(SIGUSR2, &wake, nullptr);
    std::thread([stops, &app, loop = pthread_self()] {
      int signal = 0;
      while (sigwait(&stops, &signal) != 0) {
      }
      app.stop();
      for (;;) {
        pthread_kill(loop, SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }).detach();
  }
  // The device schemes are there for the sub-commands too (`devices` lists them).
  host::printer_app::add_device_schemes();
  const int status = papplMainloop(argc, argv, "1.0", "printhost: every driver module as an IPP Everywhere printer",
                                   static_cast<int>(app.drivers().size()), const_cast<pappl_pr_driver_t*>(app.drivers().data()),
                                   host::printer_app::App::autoadd_cb, host::printer_app::App::driver_cb, nullptr, nullptr,
                                   host::printer_app::App::system_cb, nullptr, &app);
  // A server that ran and shut down leaves no socket behind.
  if (status == 0 && server) {
    const char* slash = std::strrchr(argv[0], '/');
    ::unlink(server_socket(slash ? slash + 1 : argv[0]).c_str());
  }
  return status;
}
