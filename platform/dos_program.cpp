/*
 * Loads a DOS program into a segment of the machine's memory and runs it, with ProgramEnv as the
 * program's way to DOS. run_program builds the prefix, constructs the data behind it, calls main
 * and collects the result from the state the Dos object recorded. The segment is freed afterwards
 * unless the program stayed resident.
 */
#include "platform/dos_program.h"

#include <algorithm>
#include <stdexcept>

#include "platform/machine.h"

namespace platform {

namespace {
// The length byte at 0x80, 126 characters and the Enter end at 0xFF, the last byte before the
// data.
constexpr std::size_t kMaxTail = 126;
constexpr std::uint8_t kEnter = 0x0D;
}  // namespace

std::uint8_t* ProgramEnv::data() const { return machine.memory.at(FarPtr{kDataOffset, psp_segment}); }

FarPtr ProgramEnv::far(const void* p) const {
  // The offset is the distance from the segment's start, so the first data byte gives 0x100. A
  // pointer outside the segment would give a meaningless offset.
  return FarPtr{static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(p) - machine.memory.at(FarPtr{0, psp_segment})),
                psp_segment};
}

Regs ProgramEnv::dos(Regs r) const {
  machine.int86(0x21, r);
  return r;
}

bool ProgramEnv::input_ended() const { return machine.dos.input_ended; }

std::string_view ProgramEnv::command_tail() const {
  const std::uint8_t* tail = machine.memory.at(FarPtr{kTailOffset, psp_segment});
  // The length byte lies in memory the program can change, so it is capped again here. The view
  // points into that memory and is valid only while the segment is.
  return {reinterpret_cast<const char*>(tail + 1), std::min<std::size_t>(tail[0], kMaxTail)};
}

void ProgramEnv::display(const void* text) const {
  Regs r;
  r.ax = 0x0900;
  const FarPtr at = far(text);
  r.ds = at.segment;
  r.dx = at.offset;
  dos(r);
}

void ProgramEnv::exit(std::uint8_t code) const {
  Regs r;
  // Code 3 gives AX = 0x4C03. The call returns, so main still has to return by itself.
  r.ax = static_cast<std::uint16_t>(0x4C00 | code);
  dos(r);
}

ProgramRun run_program(Machine& machine, const ProgramImage& image, std::string_view command_tail) {
  const std::uint16_t psp = machine.allocate_segment(ProgramEnv::kDataOffset + image.data_size);
  if (psp == 0) throw std::runtime_error(std::string("no room in memory for ") + image.name);
  std::uint8_t* prefix = machine.memory.at(FarPtr{0, psp});
  std::fill_n(prefix, ProgramEnv::kDataOffset, std::uint8_t{0});
  prefix[0] = 0xCD;  // INT 20h, where a program that returns from its start ends
  prefix[1] = 0x20;
  const std::size_t length = std::min(command_tail.size(), kMaxTail);
  prefix[ProgramEnv::kTailOffset] = static_cast<std::uint8_t>(length);
  std::copy_n(command_tail.data(), length, prefix + ProgramEnv::kTailOffset + 1);
  prefix[ProgramEnv::kTailOffset + 1 + length] = kEnter;
  image.init(prefix + ProgramEnv::kDataOffset);

  Dos& dos = machine.dos;
  // Kept so that a program started from within another gives the caller its segment back.
  const std::uint16_t caller = dos.current_psp;
  dos.current_psp = psp;
  dos.exit_code.reset();
  dos.resident.reset();
  ProgramEnv env(machine, psp);
  image.main(env);
  // A program that returns without ending itself ends as INT 20h would: code 0, files closed.
  if (!dos.exit_code) env.exit(0);

  ProgramRun run;
  run.psp_segment = psp;
  run.exit_code = dos.exit_code.value_or(0);
  // The segment is compared because a program run by this one may have set resident for itself.
  run.resident = dos.resident && dos.resident->psp == psp;
  dos.current_psp = caller;
  if (!run.resident) machine.free_segment(psp);
  return run;
}

}  // namespace platform
