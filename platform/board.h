#pragma once
// What a Machine is built from: which parallel ports and cards sit on the board, on which
// interrupt and DMA lines, and what drive C: maps to. The interrupt and DMA controllers, the
// keyboard, the console, DOS and the printer BIOS are always there.
//
//   platform::Machine pc(platform::BoardDescription{
//       .parallel_ports = {{.lpt = 0, .base = platform::kLpt1Base, .printer = &printer}},
//       .interface_cards = {{.base = 0x2A8, .irq = 10, .dma_channel = 5, .sink = &capture}},
//   });
//
// The empty description is the plain machine every module test starts from.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/cards/interface_card.h"
#include "platform/printer_device.h"

namespace platform {

// Standard I/O bases of the three parallel ports.
constexpr std::uint16_t kLpt1Base = 0x378;
constexpr std::uint16_t kLpt2Base = 0x278;
constexpr std::uint16_t kLpt3Base = 0x3BC;

struct ParallelPortSlot {
  int lpt;                           // printer number in the BIOS data area (0 = LPT1); -1: none
  std::uint16_t base;                // data register; status and control follow
  PrinterDevice* printer = nullptr;  // what is behind the cable; nullptr: nothing
};

struct BoardDescription {
  std::vector<ParallelPortSlot> parallel_ports;
  std::vector<cards::InterfaceCardSlot> interface_cards;
  // The host directory drive C: maps to; empty: the machine has no drive C:.
  std::filesystem::path drive_c;
};

}  // namespace platform
