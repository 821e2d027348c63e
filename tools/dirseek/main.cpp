// dirseek on the host: drive C: is the root directory unless --drive-c names another, the current
// directory is the process's, and the exit status is the program's.
#include <unistd.h>

#include <string_view>

#include "platform/bridge/file_sink.h"
#include "platform/machine.h"
#include "tools/dirseek/dirseek.h"
#include "tools/program_info.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: dirseek [--drive-c DIR] PATH\n"
    "Tells through the exit status whether PATH can be entered: 0 when it can, 1 when it cannot,\n"
    "255 when it was entered but the way back failed. Only the first PATH is used.\n"
    "  --drive-c DIR  the host folder that is drive C: (default: the root directory)\n"
    "  --help         this text\n"
    "  --version      the version\n";

}  // namespace

int main(int argc, char** argv) {
  if (tools::answer_help_or_version(argc, argv, "dirseek", kUsage, PRINTHOST_VERSION)) return 0;
  platform::Machine machine;
  platform::FileSink out(STDOUT_FILENO, "standard output");
  machine.console.mirror = &out;
  return tools::dirseek::run(tools::dirseek::parse_options(argc, argv), machine);
}
