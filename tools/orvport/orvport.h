#pragma once
// orvport: the resident driver of the interface card. Installed, it serves one printer number of
// the printer BIOS (interrupt 0x17) through the card: bytes, a raster line as one DMA block, and
// the card's commands; calls for any other printer go on to the handler that was there before.
// The card's interrupt, taken through the interrupt controller and the vector table, ends each
// block and programs the second part of a block that crosses a 128 KiB boundary.
#include <optional>
#include <string>

#include "platform/board.h"
#include "platform/cards/card_config.h"
#include "platform/dos_program.h"

namespace tools::orvport {

// The DOS program. It reads C:\ORVANE\ORVTMP.DAT, refuses a record shorter than 42 bytes or one
// no card dialogue could write (programming no port), and otherwise hooks its vectors, unmasks
// the card's interrupt, initialises the card and stays resident.
extern const platform::ProgramImage kProgram;

// Bytes kept resident from the start of the program segment prefix.
inline constexpr std::uint16_t kResidentBytes = 0x605;

// --- The host's side ---

// The record in DIR's orvane folder, found as DOS finds it (names without regard to case), or
// nothing when there is no such file. Up to 42 bytes are read; a shorter file leaves the rest 0.
struct FoundConfig {
  platform::cards::CardConfig config;
  std::size_t bytes = 0;  // how many the file held, up to 42
};
std::optional<FoundConfig> find_config(const std::string& drive_c);

// The board of a machine on which the card sits where its record says: drive C: on `drive_c`,
// and the card when the record is whole and one a dialogue could write (else no card: orvport
// then refuses before it touches a port).
platform::BoardDescription card_board(const std::string& drive_c, const std::optional<FoundConfig>& found,
                                      platform::ByteSink* sink = nullptr);

struct Installation {
  bool resident = false;
  std::string console;  // what orvport wrote
};
// Runs orvport on `machine` (whose drive C: is mapped).
Installation install(platform::Machine& machine);

// True while the resident orvport on `machine` has a block the card has not finished.
bool block_running(platform::Machine& machine);

// The executable: `orvport [--drive-c DIR]` installs into a fresh machine with the card attached
// and reports what orvport wrote to `out`; exit status 0 when it stayed resident, 2 when it did not
// or when the card cannot sit where the record says (said on `errors`).
struct Options {
  std::string drive_c;
};
Options parse_options(int argc, char** argv);  // throws std::invalid_argument with a one-line message
int run(const Options& options, platform::ByteSink& out, platform::ByteSink& errors);

}  // namespace tools::orvport
