#pragma once
// The printer application: one PAPPL driver per module, made from the module's model, the
// system that serves them, and its stop. How their jobs reach the modules is print_jobs.h.
#include <pappl/pappl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/printer_app/module_model.h"

namespace host::printer_app {

class App {
 public:
  App();  // finds the modules as printhost does
  const std::vector<pappl_pr_driver_t>& drivers() const { return drivers_; }

  // The model of `module`, made on first use; nullptr when it cannot be made (logged).
  const ModuleModel* model(const std::string& module);

  // The pappl callbacks; `data` is the App.
  static bool driver_cb(pappl_system_t* system, const char* driver_name, const char* device_uri, const char* device_id,
                        pappl_pr_driver_data_t* driver_data, ipp_t** driver_attrs, void* data);
  static const char* autoadd_cb(const char* device_info, const char* device_uri, const char* device_id, void* data);
  static pappl_system_t* system_cb(int num_options, cups_option_t* options, void* data);

  // Whether the system made must listen: the server must; a sub-command that makes a system of
  // its own only to look at it (`drivers`) works also while the port is another's.
  bool listeners_required = true;

  // A termination signal to the server: the pages being printed end now, each through EndJob
  // and with no page file of it, jobs not yet started are refused, the reads of the clients'
  // connections are shut so that a job whose client stopped sending ends too, and PAPPL shuts
  // the system down once its jobs have ended. Safe from any thread.
  void stop();

 private:
  std::atomic<pappl_system_t*> system_{nullptr};
  std::vector<std::string> names_, descriptions_;
  std::vector<pappl_pr_driver_t> drivers_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<ModuleModel>> models_;
};

// Fills PAPPL's driver data and attributes from `model` (which must outlive the printer).
void fill_driver_data(const ModuleModel& model, pappl_pr_driver_data_t* data, ipp_t** attrs);

}  // namespace host::printer_app
