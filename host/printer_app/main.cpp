// printhost-printer-app: every printhost module as an IPP Everywhere printer, with PAPPL's
// standard sub-commands (server, add, delete, devices, drivers, jobs, submit, cancel, status,
// options, shutdown) and web interface.
#include <pappl/pappl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "host/printer_app/app.h"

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
  // The device schemes are there for the sub-commands too (`devices` lists them).
  host::printer_app::add_device_schemes();
  const int status = papplMainloop(argc, argv, "1.0", "printhost: every driver module as an IPP Everywhere printer",
                                   static_cast<int>(app.drivers().size()), const_cast<pappl_pr_driver_t*>(app.drivers().data()),
                                   host::printer_app::App::autoadd_cb, host::printer_app::App::driver_cb, nullptr, nullptr,
                                   host::printer_app::App::system_cb, nullptr, &app);
  // A server that ran and shut down leaves no socket behind.
  if (status == 0 && argc > 1 && std::strcmp(argv[1], "server") == 0) {
    const char* slash = std::strrchr(argv[0], '/');
    ::unlink(server_socket(slash ? slash + 1 : argv[0]).c_str());
  }
  return status;
}
