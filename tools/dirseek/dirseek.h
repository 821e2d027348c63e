#pragma once
// dirseek: tells a batch file, through its exit status, whether the directory named by its first
// argument can be entered. It enters it, puts the previous current directory back, and exits
//   0   entered and restored (also, after a complaint, when there is no argument)
//   1   DOS refused to enter it; nothing changed
//   255 entered, but the previous directory could not be restored
#include <string>
#include <vector>

#include "platform/dos_program.h"

namespace tools::dirseek {

// The DOS program.
extern const platform::ProgramImage kProgram;

// The command line on the host.
struct Options {
  std::string drive_c = "/";             // host directory that is drive C:
  std::string working_directory;          // where C:'s current directory starts
  std::vector<std::string> arguments;     // passed on as the DOS command tail
};

// `dirseek [--drive-c DIR] PATH [more...]`; the working directory is the process's.
Options parse_options(int argc, char** argv);

// Maps drive C:, starts its current directory at the working directory, runs the program on
// `machine` and returns its exit status.
int run(const Options& options, platform::Machine& machine);

}  // namespace tools::dirseek
