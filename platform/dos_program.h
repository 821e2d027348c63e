#pragma once
// What a DOS program is, beside the driver modules: its name, the data it keeps after its program
// segment prefix, how that data starts out, and its main. Running one places the prefix (with the
// command tail at offset 0x80) and the data at a paragraph boundary of the machine's memory, so
// every buffer the program hands to DOS is a real far pointer.
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>

#include "platform/far_ptr.h"
#include "platform/registers.h"

namespace platform {

class Machine;

class ProgramEnv {
 public:
  static constexpr std::uint16_t kDataOffset = 0x100;  // the program's data follows its 256-byte prefix
  static constexpr std::uint16_t kTailOffset = 0x80;   // length byte, then the tail, then Enter

  ProgramEnv(Machine& on, std::uint16_t psp) : machine(on), psp_segment(psp) {}

  Machine& machine;
  const std::uint16_t psp_segment;

  std::uint8_t* data() const;
  // Far pointer of something inside the program's segment.
  FarPtr far(const void* p) const;
  // The command tail as DOS passed it: everything after the program name, up to the Enter.
  std::string_view command_tail() const;

  // Interrupt 0x21 with `r`; returns the registers as DOS left them.
  Regs dos(Regs r) const;
  // Interrupt 0x21 with AX, BX and CX as given and DS:DX at `p` (inside the program's segment)
  // when there is one, as the file functions take them.
  Regs call(std::uint16_t ax, const void* p = nullptr, std::uint16_t bx = 0, std::uint16_t cx = 0) const {
    Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    if (p) {
      const FarPtr at = far(p);
      r.ds = at.segment;
      r.dx = at.offset;
    }
    return dos(r);
  }
  // Function 09h: writes the '$'-terminated text at `text` (inside the program's segment).
  void display(const void* text) const;
  // Function 4Ch: the program ends with `code`.
  void exit(std::uint8_t code) const;
  // True once the host's input has ended: a program that would go on asking for keys that can
  // never come ends instead.
  bool input_ended() const;
};

using ProgramInit = void (*)(void* data);
using ProgramMain = void (*)(ProgramEnv& env);

struct ProgramImage {
  const char* name;
  std::uint32_t data_size;  // bytes after the prefix
  ProgramInit init;         // constructs the data in place
  ProgramMain main;         // returns once the program has ended (exit, stay resident, or simply done)
};

template <class Data, void (*Main)(Data&, ProgramEnv&)>
constexpr ProgramImage make_program_image(const char* name) {
  static_assert(std::is_standard_layout_v<Data>, "a program's data is a plain record of fixed arrays");
  static_assert(sizeof(Data) <= 0x10000 - ProgramEnv::kDataOffset, "a program fits one 64 KiB segment");
  return ProgramImage{
      name,
      sizeof(Data),
      [](void* at) { ::new (at) Data(); },
      [](ProgramEnv& env) { Main(*reinterpret_cast<Data*>(env.data()), env); },
  };
}

struct ProgramRun {
  std::uint8_t exit_code = 0;  // 0 when the program ended without function 4Ch
  bool resident = false;       // ended through interrupt 0x27; its segment stays allocated
  std::uint16_t psp_segment = 0;
};

// Loads `image` with `command_tail` (at most 126 characters are kept, as the prefix holds) and
// runs it to its end. Throws std::runtime_error when the machine has no room for it.
ProgramRun run_program(Machine& machine, const ProgramImage& image, std::string_view command_tail);

}  // namespace platform
