#include "platform/printer_bios.h"

#include "platform/bios_data_area.h"

namespace platform {

void PrinterBios::install(InterruptSystem& interrupts) {
  interrupts.set_vector(0x17, interrupts.install_native([this](Regs& r) { service(r); }, "printer BIOS"));
}

std::uint16_t PrinterBios::base_of(std::uint16_t printer) const {
  return printer < bios_data_area::kLptCount ? bios_data_area::lpt_base(memory_, printer) : 0;
}

void PrinterBios::service(Regs& r) {
  switch (r.ah()) {
    case 0x00: r.set_ah(print(r.dx, r.al())); break;
    case 0x01: r.set_ah(initialise(r.dx)); break;
    case 0x02: r.set_ah(status(r.dx)); break;
    default: break;
  }
}

std::uint8_t PrinterBios::status(std::uint16_t printer) {
  const std::uint16_t base = base_of(printer);
  if (base == 0) return printer_status::kTimeOut;  // no such port
  return static_cast<std::uint8_t>(status_at(base) & 0xF8);
}

std::uint8_t PrinterBios::print(std::uint16_t printer, std::uint8_t byte) {
  const std::uint16_t base = base_of(printer);
  if (base == 0) return printer_status::kTimeOut;
  std::uint8_t s = 0;
  for (std::uint32_t i = 0; i < transfer_polls; ++i) {
    s = status_at(base);
    if (s & printer_status::kNotBusy) {
      io_.out(base, byte);
      io_.out(static_cast<std::uint16_t>(base + 2), 0x0D);  // strobe, selected, not initialising
      io_.out(static_cast<std::uint16_t>(base + 2), 0x0C);
      return static_cast<std::uint8_t>(s & 0xF8);
    }
  }
  return static_cast<std::uint8_t>((s & 0xF8) | printer_status::kTimeOut);
}

std::uint8_t PrinterBios::initialise(std::uint16_t printer) {
  const std::uint16_t base = base_of(printer);
  if (base == 0) return printer_status::kTimeOut;
  io_.out(static_cast<std::uint16_t>(base + 2), 0x08);  // INIT line active
  io_.out(static_cast<std::uint16_t>(base + 2), 0x0C);
  return static_cast<std::uint8_t>(status_at(base) & 0xF8);
}

}  // namespace platform
