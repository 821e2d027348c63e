// dirseek as a DOS program: get the current drive and directory, change into the target, change back.
#include <cstring>
#include <string_view>

#include "platform/dos/dos_text.h"
#include "tools/dirseek/dirseek.h"

namespace tools::dirseek {

namespace {

using platform::ProgramEnv;
using platform::Regs;

constexpr std::size_t kPathBuffer = 64;  // 63 characters and the NUL
constexpr std::uint8_t kStatusRefused = 1;
constexpr std::uint8_t kStatusNotRestored = 255;

constexpr char kNoArgument[] = "You don't have a pathname argument for dirseek.exe";

struct DirseekData {
  char target[kPathBuffer] = {};
  char saved[kPathBuffer] = {};    // drive letter, ':', '\' and the current directory
  char current[kPathBuffer] = {};  // what function 47h returns
  platform::DosText<sizeof kNoArgument> no_argument{kNoArgument};
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view first_argument(std::string_view tail) {
  std::size_t start = 0;
  while (start < tail.size() && is_blank(tail[start])) ++start;
  std::size_t end = start;
  while (end < tail.size() && !is_blank(tail[end])) ++end;
  return tail.substr(start, end - start);
}

// Function 3Bh; true when DOS accepted the directory.
bool change_directory(ProgramEnv& env, const char* path) {
  Regs r;
  r.ax = 0x3B00;
  const auto at = env.far(path);
  r.ds = at.segment;
  r.dx = at.offset;
  return !env.dos(r).carry;
}

// The saved directory stays empty when the current one, with drive and backslash, does not fit
// in 62 characters.
void save_current_directory(DirseekData& d, ProgramEnv& env) {
  Regs r;
  r.ax = 0x1900;
  const std::uint8_t drive = env.dos(r).al();
  r = {};
  r.ax = 0x4700;
  r.set_dl(0);
  const auto at = env.far(d.current);
  r.ds = at.segment;
  r.si = at.offset;
  d.saved[0] = '\0';
  if (env.dos(r).carry) return;
  const std::size_t length = strnlen(d.current, kPathBuffer);
  if (3 + length + 1 > kPathBuffer - 1) return;
  d.saved[0] = static_cast<char>('A' + drive);
  d.saved[1] = ':';
  d.saved[2] = '\\';
  std::memcpy(d.saved + 3, d.current, length + 1);
}

void dirseek_main(DirseekData& d, ProgramEnv& env) {
  const std::string_view argument = first_argument(env.command_tail());
  if (argument.empty()) {
    env.display(d.no_argument.chars);
    return env.exit(0);
  }
  // A longer path is refused rather than cut, which would probe a different directory.
  if (argument.size() > kPathBuffer - 1) return env.exit(kStatusRefused);
  argument.copy(d.target, argument.size());
  d.target[argument.size()] = '\0';

  save_current_directory(d, env);
  if (!change_directory(env, d.target)) return env.exit(kStatusRefused);
  env.exit(change_directory(env, d.saved) ? 0 : kStatusNotRestored);
}

}  // namespace

const platform::ProgramImage kProgram = platform::make_program_image<DirseekData, dirseek_main>("dirseek");

}  // namespace tools::dirseek
