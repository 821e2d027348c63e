#pragma once
// The BIOS data area at segment 0x0040: the I/O bases of the parallel ports.
#include <cstdint>

#include "platform/memory.h"

namespace platform::bios_data_area {

constexpr std::uint16_t kSegment = 0x0040;
constexpr std::uint16_t kLptBases = 0x0008;  // one word per printer: LPT1, LPT2, LPT3
constexpr int kLptCount = 3;

constexpr std::uint32_t lpt_base_address(int printer) { return (std::uint32_t{kSegment} << 4) + kLptBases + 2u * printer; }
inline std::uint16_t lpt_base(const Memory& m, int printer) { return m.read16(lpt_base_address(printer)); }
inline void set_lpt_base(Memory& m, int printer, std::uint16_t base) { m.write16(lpt_base_address(printer), base); }

}  // namespace platform::bios_data_area
