/*
 * Serves interrupt 0x21 with character output, keyboard input and a handle table in which only the
 * console can be opened. Once install has set the vector, service picks a handler by AH, and the
 * handlers take arguments and return results in the caller's registers. A failure sets carry and
 * leaves the error code in AX.
 */
#include "platform/dos.h"

#include <cctype>
#include <string>

namespace platform {

namespace {

// The ASCIIZ name at DS:DX, at most 128 characters.
std::string read_asciiz(const Memory& memory, FarPtr at) {
  std::string name;
  // A name without a NUL in its first 128 bytes is cut there.
  for (std::uint32_t i = 0; i < 128; ++i) {
    const std::uint8_t c = memory.read8(at.linear() + i);
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  return name;
}

bool names_console(std::string name) {
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // One trailing colon is dropped, so "con:" matches but "CON::" does not.
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name == "CON";
}

}  // namespace

Dos::Dos(Memory& memory, Console& console, Keyboard& keyboard) : memory_(memory), console_(console), keyboard_(keyboard) {
  // Standard input, output, error, auxiliary and printer are open from the start; the first
  // three are the console.
  handles_[0] = handles_[1] = handles_[2] = Handle::Console;
}

void Dos::install(InterruptSystem& interrupts) {
  interrupts.set_vector(0x21, interrupts.install_member<Dos, &Dos::service>(this, "DOS"));
}

void Dos::service(Regs& r) {
  // Cleared up front, so handlers touch carry only to report a failure.
  r.carry = false;
  switch (r.ah()) {
    case 0x01: read_char_echo(r); break;
    case 0x02: console_.put(r.dl()); break;
    case 0x09: display_string(r); break;
    case 0x0B: r.set_al(keyboard_.key_waiting() ? 0xFF : 0x00); break;
    case 0x3D: open(r); break;
    case 0x3E: close(r); break;
    case 0x40: write(r); break;
    case 0x4C: exit_code = r.al(); break;
    default: fail(r, DosError::InvalidFunction); break;
  }
}

void Dos::read_char_echo(Regs& r) {
  // With no key to take, 0 is echoed and returned.
  const std::uint8_t c = static_cast<std::uint8_t>(keyboard_.take().value_or(0));
  console_.put(c);
  r.set_al(c);
}

void Dos::display_string(Regs& r) {
  const std::uint32_t start = FarPtr{r.dx, r.ds}.linear();
  // The scan gives up after 0x10000 bytes if there is no '$'; the '$' itself is not printed.
  std::uint32_t length = 0;
  while (length < 0x10000 && memory_.read8(start + length) != '$') ++length;
  for (std::uint32_t i = 0; i < length; ++i) console_.put(memory_.read8(start + i));
}

void Dos::open(Regs& r) {
  const std::string name = read_asciiz(memory_, FarPtr{r.dx, r.ds});
  if (!names_console(name) || !console_available) return fail(r, DosError::FileNotFound);
  // Handles 0-4 are the standard ones and are not given out, which leaves 5-19 for programs.
  for (std::uint16_t h = 5; h < kMaxHandles; ++h) {
    if (handles_[h] == Handle::Free) {
      handles_[h] = Handle::Console;
      ++console_opens;
      r.ax = h;
      return;
    }
  }
  fail(r, DosError::TooManyOpenFiles);
}

void Dos::close(Regs& r) {
  if (r.bx >= kMaxHandles || handles_[r.bx] == Handle::Free) return fail(r, DosError::InvalidHandle);
  handles_[r.bx] = Handle::Free;
  ++console_closes;
}

void Dos::write(Regs& r) {
  // The range test must come first, as BX indexes the table.
  if (r.bx >= kMaxHandles || handles_[r.bx] == Handle::Free) return fail(r, DosError::InvalidHandle);
  const FarPtr at{r.dx, r.ds};
  // The console gets a direct pointer into memory, so the whole buffer has to fit before it is
  // taken.
  if (!Memory::fits(at, r.cx)) return fail(r, DosError::AccessDenied);
  console_.write(memory_.at(at), r.cx);
  r.ax = r.cx;
}

}  // namespace platform
