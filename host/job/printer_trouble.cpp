/*
 * Turns printer status bits into the first complaint that applies, from a given byte or from a
 * port read.
 */
#include "host/job/printer_trouble.h"

#include "platform/printer_device.h"

namespace host {

std::optional<std::string> printer_trouble(std::uint8_t s) {
  namespace st = platform::port_status;
  // The order decides: a printer both out of paper and deselected is reported as out of paper.
  if (s & st::kPaperOut) return "is out of paper";
  if (!(s & st::kSelected)) return "is off line";
  if (!(s & st::kNotError)) return "reports an error";
  if (!(s & st::kNotBusy)) return "stayed busy";
  return std::nullopt;
}

std::optional<std::string> printer_trouble(ModuleSession& session) {
  platform::ParallelPort* port = session.machine().parallel_port(0);
  if (!port) return std::nullopt;
  return printer_trouble(port->read_status());
}

}  // namespace host
