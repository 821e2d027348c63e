#pragma once
// --help and --version of a tool, answered when either is the tool's only argument: a DOS tool's
// own arguments are passed on as they are, so nothing else on its command line is taken as one.
#include <cstdio>
#include <string>
#include <string_view>

namespace tools {

// Writes the usage (for --help) or "NAME VERSION" (for --version) to standard output and returns
// true; false, writing nothing, for any other command line.
inline bool answer_help_or_version(int argc, char** argv, std::string_view name, std::string_view usage,
                                   std::string_view version) {
  if (argc != 2) return false;
  const std::string_view argument = argv[1];
  if (argument == "--help" || argument == "-h") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
  } else if (argument == "--version") {
    const std::string line = std::string(name) + " " + std::string(version) + "\n";
    std::fputs(line.c_str(), stdout);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

}  // namespace tools
