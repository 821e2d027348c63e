// printhost-printer-app: every printhost module as an IPP Everywhere printer, with PAPPL's
// standard sub-commands (server, add, delete, devices, drivers, jobs, submit, cancel, status,
// options, shutdown) and web interface.
#include <pappl/pappl.h>

#include "host/printer_app/app.h"

int main(int argc, char* argv[]) {
  host::printer_app::App app;
  // The device schemes are there for the sub-commands too (`devices` lists them).
  host::printer_app::add_virtual_scheme();
  return papplMainloop(argc, argv, "1.0", "printhost: every driver module as an IPP Everywhere printer",
                       static_cast<int>(app.drivers().size()), const_cast<pappl_pr_driver_t*>(app.drivers().data()),
                       host::printer_app::App::autoadd_cb, host::printer_app::App::driver_cb, nullptr, nullptr,
                       host::printer_app::App::system_cb, nullptr, &app);
}
