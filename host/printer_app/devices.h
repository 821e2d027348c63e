#pragma once
// The device schemes added to PAPPL's own, and what a job asks of its printer's device.
//   virtual:///FOLDER keeps what the module sends, and the job writes each page, as the module's
//   virtual printer prints it, as a PNG into FOLDER;
//   parallel:///dev/parportN puts a real printer on a real parallel port behind the module's LPT1.
#include <pappl/pappl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host::printer_app {

// What a virtual device holds: the folder its pages go to, and the stream of the page now
// being printed.
struct VirtualDevice {
  std::string folder;
  std::vector<std::uint8_t> bytes;
};

// Adds the schemes (once; PAPPL's own are made first, or they would be missing).
void add_device_schemes();

// The data of an open virtual device.
VirtualDevice* virtual_device(pappl_device_t* device);

// Whether the job's printer is on a virtual device.
bool is_virtual(pappl_job_t* job);

// The real parallel port a `parallel` device stands for ("/dev/parport0"), or empty for any other
// device.
std::string parallel_port(pappl_job_t* job);

}  // namespace host::printer_app
