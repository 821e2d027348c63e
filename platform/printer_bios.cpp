/*
 * Puts the printer services behind their interrupt vector and resets a printer through its port's
 * control register, leaving the clock to the caller.
 */
#include "platform/printer_bios.h"

#include "platform/bios_data_area.h"

namespace platform {

void PrinterBios::install(InterruptSystem& interrupts) {
  interrupts.set_vector(0x17, interrupts.install_member<PrinterBios, &PrinterBios::service>(this, "printer BIOS"));
}

std::uint8_t PrinterBios::initialise(std::uint16_t printer, std::uint32_t& ticks) {
  ParallelPort* port = port_of(printer);
  if (!port) return printer_status::kTimeOut;
  port->control_register(0x08);  // INIT line active
  port->control_register(0x0C);
  // Two control writes plus the status read below.
  ticks += 3;
  return status_of(*port);
}

}  // namespace platform
