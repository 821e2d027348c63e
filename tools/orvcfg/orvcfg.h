#pragma once
// orvcfg: asks for the interface card's four switch settings (printer number, base address,
// interrupt, DMA channel) and writes the CardConfig record derived from them as a new file
// C:\ORVANE\ORVTMP.DAT. A wrong answer repeats its question; an existing file is never replaced.
// The program always ends with exit code 0.
#include <optional>
#include <string>

#include "platform/dos_program.h"

namespace tools::orvcfg {

// The DOS program.
extern const platform::ProgramImage kProgram;

struct Options {
  std::string drive_c;  // host directory that is drive C:
};

// ${XDG_CONFIG_HOME:-$HOME/.config}/printhost/drive_c
std::string default_drive_c();

// The DIR of a tool's `--drive-c DIR` (or `--drive-c=DIR`), nothing when not given. Throws
// std::invalid_argument, naming `tool`, for anything else on the command line.
std::optional<std::string> drive_c_argument(int argc, char** argv, const std::string& tool);

// `orvcfg [--drive-c DIR]`. Without DIR the default is used and made, with its orvane folder,
// when it is not there yet; a DIR given is used as it is. Throws std::invalid_argument with a
// one-line message for anything else on the command line.
Options parse_options(int argc, char** argv);

// Maps drive C: and runs the dialogue on `machine`; returns the exit status.
int run(const Options& options, platform::Machine& machine);

}  // namespace tools::orvcfg
