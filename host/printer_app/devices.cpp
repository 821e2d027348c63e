/*
 * Registers two device schemes with PAPPL and tells, for a job, which of them its printer is on. A
 * virtual device gathers the written bytes in an object that the open callback allocates and the
 * close callback deletes; a parallel device has no data and discards what is written. The job
 * lookups work from the printer's URI and need no open device.
 */
#include "host/printer_app/devices.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/printer_app/state_folder.h"

namespace host::printer_app {
namespace {

namespace fs = std::filesystem;

bool virtual_open(pappl_device_t* device, const char* device_uri, const char*) {
  char scheme[32], userpass[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, device_uri, scheme, sizeof scheme, userpass, sizeof userpass, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
    papplDeviceError(device, "bad virtual device URI '%s'", device_uri);
    return false;
  }
  std::error_code error;
  fs::create_directories(resource, error);
  // The error of create_directories is not looked at; this test decides, so a folder that already
  // exists passes and a plain file of that name is refused.
  if (!fs::is_directory(resource)) {
    papplDeviceError(device, "'%s' is no folder the pages can go to", resource);
    return false;
  }
  // Allocated as the last step, so a failed open leaves nothing to free. From here the device's
  // data pointer owns the object until virtual_close.
  papplDeviceSetData(device, new VirtualDevice{resource, {}});
  return true;
}

void virtual_close(pappl_device_t* device) { delete virtual_device(device); }

ssize_t virtual_read(pappl_device_t*, void*, size_t) { return 0; }

ssize_t virtual_write(pappl_device_t* device, const void* buffer, size_t bytes) {
  auto* vd = virtual_device(device);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  // Only appends, so a page may arrive in pieces of any size; none of the device callbacks empties
  // the stream between pages.
  vd->bytes.insert(vd->bytes.end(), in, in + bytes);
  return static_cast<ssize_t>(bytes);
}

pappl_preason_t virtual_status(pappl_device_t*) { return PAPPL_PREASON_NONE; }

char* virtual_id(pappl_device_t*, char* buffer, size_t size) {
  std::snprintf(buffer, size, "MFG:printhost;MDL:virtual printer;CMD:printhost;");
  return buffer;
}

bool virtual_list(pappl_device_cb_t cb, void* data, pappl_deverror_cb_t, void*) {
  // One folder to offer: the pages folder in the application's state folder.
  const std::string uri = "virtual://" + state_folder() + "/pages";
  // The callback returns true to end the listing, and that answer is passed on to PAPPL.
  return cb("printhost virtual printer (pages as PNG files)", uri.c_str(), "MFG:printhost;MDL:virtual printer;", data);
}

// The `parallel` scheme: parallel:///dev/parportN. The job itself puts the port behind the
// machine's LPT1 for each page; the device only checks the port is there and takes no bytes.
bool parallel_open(pappl_device_t* device, const char* device_uri, const char*) {
  char scheme[32], userpass[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, device_uri, scheme, sizeof scheme, userpass, sizeof userpass, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
      std::strncmp(resource, "/dev/parport", 12) != 0) {
    papplDeviceError(device, "'%s' names no parallel port (parallel:///dev/parportN)", device_uri);
    return false;
  }
  // Checked at open so that a missing port or a lack of rights is reported with the system's
  // reason before any page is begun.
  if (::access(resource, R_OK | W_OK) != 0) {
    papplDeviceError(device, "%s: %s", resource, std::strerror(errno));
    return false;
  }
  return true;
}

void parallel_close(pappl_device_t*) {}

// Claims the full count, since a smaller one would look like a short write to the caller.
ssize_t parallel_write(pappl_device_t*, const void*, size_t bytes) { return static_cast<ssize_t>(bytes); }

bool parallel_list(pappl_device_cb_t cb, void* data, pappl_deverror_cb_t, void*) {
  std::error_code error;
  // With the error code given, a /dev that cannot be opened yields an empty listing instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("parport", 0) != 0) continue;
    const std::string uri = "parallel://" + entry.path().string();
    if (cb(("parallel port " + entry.path().string()).c_str(), uri.c_str(), "", data)) return true;
  }
  return false;
}

}  // namespace

// The real parallel port a `parallel` device stands for ("/dev/parport0"), or empty for any other
// device.
std::string parallel_port(pappl_job_t* job) {
  const char* uri = papplPrinterGetDeviceURI(papplJobGetPrinter(job));
  if (!uri || std::strncmp(uri, "parallel:", 9) != 0) return {};
  char scheme[32], userpass[256], host[256], resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass, host, sizeof host, &port,
                      resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return {};
  return resource;
}

bool is_virtual(pappl_job_t* job) {
  const char* uri = papplPrinterGetDeviceURI(papplJobGetPrinter(job));
  return uri && std::strncmp(uri, "virtual:", 8) == 0;
}

// Only for devices of the virtual scheme: the cast is unchecked, and another scheme's data would
// be misread.
VirtualDevice* virtual_device(pappl_device_t* device) { return static_cast<VirtualDevice*>(papplDeviceGetData(device)); }

void add_device_schemes() {
  static bool added = false;
  if (added) return;
  added = true;
  // PAPPL makes its own schemes (file, socket, usb, ...) when the first URI is looked at; a
  // scheme added before that would be the only one.
  (void)papplDeviceIsSupported("socket://localhost");
  papplDeviceAddScheme("virtual", PAPPL_DEVTYPE_CUSTOM_LOCAL, virtual_list, virtual_open, virtual_close, virtual_read, virtual_write,
                       virtual_status, virtual_id);
  // The read and status callbacks are shared with the virtual scheme because they never touch the
  // device's data.
  papplDeviceAddScheme("parallel", PAPPL_DEVTYPE_CUSTOM_LOCAL, parallel_list, parallel_open, parallel_close, virtual_read,
                       parallel_write, virtual_status, nullptr);
}

}  // namespace host::printer_app
