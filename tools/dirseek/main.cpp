// dirseek on the host: drive C: is the root directory unless --drive-c names another, the current
// directory is the process's, and the exit status is the program's.
#include <unistd.h>

#include "platform/bridge/file_sink.h"
#include "platform/machine.h"
#include "tools/dirseek/dirseek.h"

int main(int argc, char** argv) {
  platform::Machine machine;
  platform::FileSink out(STDOUT_FILENO, "standard output");
  machine.console.mirror = &out;
  return tools::dirseek::run(tools::dirseek::parse_options(argc, argv), machine);
}
