/*
 * Serves DOS interrupts 0x21 and 0x27 by turning register values into console, keyboard and host
 * file work. Dos::service clears the carry flag and picks a handler by AH; a handler that cannot
 * do its work calls fail, which sets carry and puts the error code in AX. File calls share one
 * handle table: open and create_new fill an entry, read and write look it up, close and
 * end_program clear it. Names go through drive_of and the drive's resolve before a host file is
 * touched. Ending a program only records its exit code, so control still returns to the code that
 * raised the interrupt.
 */
#include "platform/dos/dos.h"

#include <cctype>
#include <string>

namespace platform {

namespace {

constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kBell = 0x07;

// The ASCIIZ name at DS:DX, at most 128 characters.
std::string read_asciiz(const Memory& memory, FarPtr at) {
  // Without a NUL in the first 128 bytes, those 128 bytes become the name.
  std::string name;
  for (std::uint32_t i = 0; i < 128; ++i) {
    const std::uint8_t c = memory.read8(at.linear() + i);
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  return name;
}

// Works on its own copy, so the caller's name keeps its spelling for the file lookup. One trailing
// colon is dropped: "con:" becomes "CON:" and then "CON", while "CON::" does not match.
bool names_console(std::string name) {
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name == "CON";
}

}  // namespace

Dos::Dos(Memory& memory, Console& console, Keyboard& keyboard) : memory_(memory), console_(console), keyboard_(keyboard) {
  // Standard input, output, error, auxiliary and printer are open from the start; the first
  // three are the console.
  handles_[0].kind = handles_[1].kind = handles_[2].kind = Handle::Console;
}

void Dos::install(InterruptSystem& interrupts) {
  interrupts.set_vector(0x21, interrupts.install_member<Dos, &Dos::service>(this, "DOS"));
  interrupts.set_vector(0x27, interrupts.install_member<Dos, &Dos::stay_resident>(this, "DOS stay resident"));
}

// A drive number outside 0 to 25 throws std::out_of_range from at(), which is why the second
// lookup needs no check. Mapping a number again destroys its former DosDrive, so references and
// pointers to that one must no longer be used.
DosDrive& Dos::map_drive(int drive, std::string root, HostFiles& files) {
  drives_.at(static_cast<std::size_t>(drive)) = std::make_unique<DosDrive>(files, std::move(root));
  return *drives_[static_cast<std::size_t>(drive)];
}

// Null stands both for a number out of range and for a drive that was not mapped; callers turn
// either into a DOS error.
DosDrive* Dos::drive(int drive) const {
  if (drive < 0 || drive >= kDriveCount) return nullptr;
  return drives_[static_cast<std::size_t>(drive)].get();
}

void Dos::service(Regs& r) {
  // Cleared before the dispatch, so a handler reports success simply by not calling fail.
  r.carry = false;
  switch (r.ah()) {
    case 0x01: read_char_echo(r); break;
    case 0x02: console_.put(r.dl()); break;
    case 0x09: display_string(r); break;
    case 0x0A: line_input(r); break;
    case 0x0B: r.set_al(keyboard_.key_waiting() ? 0xFF : 0x00); break;
    case 0x19: r.set_al(static_cast<std::uint8_t>(current_drive)); break;
    case 0x3B: change_directory(r); break;
    case 0x3D: open(r); break;
    case 0x3E: close(r); break;
    case 0x3F: read(r); break;
    case 0x40: write(r); break;
    case 0x47: current_directory(r); break;
    case 0x4C: end_program(r); break;
    case 0x5B: create_new(r); break;
    default: fail(r, DosError::InvalidFunction); break;
  }
}

// With no key to take, it notes the end of input and answers Enter. That lets line_input finish
// its loop instead of asking forever.
std::uint8_t Dos::read_key() {
  const auto key = keyboard_.take();
  if (!key) {
    input_ended = true;
    return kEnter;
  }
  return static_cast<std::uint8_t>(*key);
}

void Dos::read_char_echo(Regs& r) {
  const std::uint8_t c = read_key();
  console_.put(c);
  r.set_al(c);
}

void Dos::display_string(Regs& r) {
  const std::uint32_t start = FarPtr{r.dx, r.ds}.linear();
  // The search gives up after 64 KiB, so a text without its '$' cannot keep the loop running.
  std::uint32_t length = 0;
  while (length < 0x10000 && memory_.read8(start + length) != '$') ++length;
  // A text that lies wholly in memory goes out in one write; otherwise it is read and put byte by
  // byte.
  if (Memory::fits(start, length)) return console_.write(memory_.at(start), length);
  for (std::uint32_t i = 0; i < length; ++i) console_.put(memory_.read8(start + i));
}

// DS:DX: byte 0 the room in characters with the Enter, byte 1 receives the count without it,
// the characters follow. Backspace takes back a character; a key beyond the room rings the bell.
void Dos::line_input(Regs& r) {
  const std::uint32_t buffer = FarPtr{r.dx, r.ds}.linear();
  const std::uint8_t room = memory_.read8(buffer);
  // With no room even for the Enter, nothing is read and the buffer stays as it was.
  if (room == 0) return;
  std::uint8_t count = 0;
  for (;;) {
    const std::uint8_t c = read_key();
    if (c == kEnter) {
      // The Enter is stored after the characters but not counted. Since count stays below room,
      // the last byte it can reach is buffer + 1 + room.
      memory_.write8(buffer + 2 + count, kEnter);
      console_.put(kEnter);
      break;
    }
    if (c == kBackspace) {
      if (count > 0) {
        --count;
        // Steps back, overwrites the character with a space and steps back again, as a backspace
        // alone need not erase it.
        static constexpr std::uint8_t kRubOut[] = {kBackspace, ' ', kBackspace};
        console_.write(kRubOut, sizeof kRubOut);
      }
      continue;
    }
    if (c == 0 || c == kLineFeed) continue;  // extended keys; a line feed alone ends nothing here
    // One place is kept for the Enter. With room 3, two characters are taken; at the third, 2 + 1
    // >= 3 holds and the bell rings.
    if (count + 1 >= room) {
      console_.put(kBell);
      continue;
    }
    memory_.write8(buffer + 2 + count, c);
    ++count;
    console_.put(c);
  }
  memory_.write8(buffer + 1, count);
}

// Starts at 5 because the lower numbers belong to the standard handles; closing one of those does
// not make its number available to a later open. The entry stays Free until the caller fills it.
std::optional<std::uint16_t> Dos::free_handle() const {
  for (std::uint16_t h = 5; h < kMaxHandles; ++h)
    if (handles_[h].kind == Handle::Free) return h;
  return std::nullopt;
}

// Cuts the prefix off the caller's string, even when that drive is not mapped: "b:notes.txt"
// selects drive 1 and leaves "notes.txt". A bare "C:" leaves an empty path, which resolve refuses.
DosDrive* Dos::drive_of(std::string& path) const {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const int letter = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    path.erase(0, 2);
    return drive(letter);
  }
  return drive(current_drive);
}

void Dos::open(Regs& r) {
  std::string name = read_asciiz(memory_, FarPtr{r.dx, r.ds});
  // Looked up early but checked late, so a missing file is reported as such even when the handle
  // table is full.
  const auto handle = free_handle();
  if (names_console(name)) {
    if (!console_available) return fail(r, DosError::FileNotFound);
    if (!handle) return fail(r, DosError::TooManyOpenFiles);
    handles_[*handle] = {Handle::Console};
    ++console_opens;
    r.ax = *handle;
    return;
  }
  DosDrive* on = drive_of(name);
  const auto found = on ? on->resolve(name) : std::nullopt;
  if (!found) return fail(r, DosError::PathNotFound);
  if (found->kind == HostFiles::Kind::Missing) return fail(r, DosError::FileNotFound);
  if (found->kind != HostFiles::Kind::File) return fail(r, DosError::AccessDenied);
  if (!handle) return fail(r, DosError::TooManyOpenFiles);
  // The low two bits of AL choose the access: 0 read, 1 write, 2 both. AL = 0x42 gives 2, so the
  // higher bits have no effect.
  const auto access = r.al() & 3;
  if (access == 3) return fail(r, DosError::AccessDenied);
  const auto opened = on->files().open(on->root(), found->parts, access == 0   ? HostFiles::Access::Read
                                                   : access == 1 ? HostFiles::Access::Write
                                                                 : HostFiles::Access::ReadWrite);
  if (opened.failure == HostFiles::Failure::Missing) return fail(r, DosError::FileNotFound);
  if (opened.failure != HostFiles::Failure::None) return fail(r, DosError::AccessDenied);
  // The entry keeps the HostFiles that opened the file, since drives may use different ones and a
  // host handle means something only to its own.
  handles_[*handle] = {Handle::File, opened.handle, &on->files()};
  r.ax = *handle;
}

void Dos::create_new(Regs& r) {
  std::string name = read_asciiz(memory_, FarPtr{r.dx, r.ds});
  DosDrive* on = drive_of(name);
  const auto found = on ? on->resolve(name) : std::nullopt;
  // Empty parts mean the path names the drive's root, which cannot be created as a file.
  if (!found || found->parts.empty()) return fail(r, DosError::PathNotFound);
  if (found->kind != HostFiles::Kind::Missing) return fail(r, DosError::FileExists);
  const auto handle = free_handle();
  if (!handle) return fail(r, DosError::TooManyOpenFiles);
  const auto created = on->files().create_new(on->root(), found->parts);
  switch (created.failure) {
    case HostFiles::Failure::None: break;
    // The name was missing when resolved but may have appeared since; the host's own check
    // decides.
    case HostFiles::Failure::Exists: return fail(r, DosError::FileExists);
    case HostFiles::Failure::Missing: return fail(r, DosError::PathNotFound);
    case HostFiles::Failure::Denied: return fail(r, DosError::AccessDenied);
  }
  handles_[*handle] = {Handle::File, created.handle, &on->files()};
  r.ax = *handle;
}

void Dos::read(Regs& r) {
  if (r.bx >= kMaxHandles || handles_[r.bx].kind == Handle::Free) return fail(r, DosError::InvalidHandle);
  const HandleEntry& h = handles_[r.bx];
  const FarPtr at{r.dx, r.ds};
  // Only file handles can be read here, and the whole CX bytes must fit in memory before the host
  // writes into it.
  if (h.kind != Handle::File || !Memory::fits(at, r.cx)) return fail(r, DosError::AccessDenied);
  const long n = h.files->read(h.host, memory_.at(at), r.cx);
  if (n < 0) return fail(r, DosError::AccessDenied);
  // Fewer bytes than asked for is a success: AX holds the count, 0 at the end of the file. It
  // cannot exceed CX, so the cast loses nothing.
  r.ax = static_cast<std::uint16_t>(n);
}

void Dos::write(Regs& r) {
  if (r.bx >= kMaxHandles || handles_[r.bx].kind == Handle::Free) return fail(r, DosError::InvalidHandle);
  const HandleEntry& h = handles_[r.bx];
  const FarPtr at{r.dx, r.ds};
  if (!Memory::fits(at, r.cx)) return fail(r, DosError::AccessDenied);
  if (h.kind == Handle::Console) {
    console_.write(memory_.at(at), r.cx);
  } else if (h.files->write(h.host, memory_.at(at), r.cx) != r.cx) {
    return fail(r, DosError::AccessDenied);
  }
  r.ax = r.cx;
}

void Dos::close(Regs& r) {
  if (r.bx >= kMaxHandles || handles_[r.bx].kind == Handle::Free) return fail(r, DosError::InvalidHandle);
  // The entry is copied and cleared first, so the handle number is free again even when the host's
  // close fails.
  HandleEntry h = handles_[r.bx];
  handles_[r.bx] = {};
  if (h.kind == Handle::Console) {
    ++console_closes;
  } else if (!h.files->close(h.host)) {
    fail(r, DosError::AccessDenied);
  }
}

// DL: 0 the current drive, 1 = A. DS:SI receives up to 64 bytes: the path without drive and
// leading backslash, and its NUL. A directory too deep to be named in them is not reported.
void Dos::current_directory(Regs& r) {
  // DL = 3 gives index 2, drive C. A number past the last drive yields null and InvalidDrive.
  const DosDrive* on = drive(r.dl() == 0 ? current_drive : r.dl() - 1);
  if (!on) return fail(r, DosError::InvalidDrive);
  const std::string path = on->current_directory();
  const FarPtr at{r.si, r.ds};
  if (path.size() + 1 > 64) return fail(r, DosError::PathNotFound);
  if (!memory_.write(at, path.c_str(), static_cast<std::uint32_t>(path.size() + 1)))
    return fail(r, DosError::AccessDenied);
  r.ax = 0x0100;
}

// Moves the directory of the drive the path names; current_drive stays the same, so "D:\WORK" does
// not switch to D.
void Dos::change_directory(Regs& r) {
  std::string path = read_asciiz(memory_, FarPtr{r.dx, r.ds});
  DosDrive* on = drive_of(path);
  if (!on || !on->change_directory(path)) fail(r, DosError::PathNotFound);
}

// A program's files close when it ends.
void Dos::end_program(Regs& r) {
  exit_code = r.al();
  for (auto& h : handles_) {
    if (h.kind != Handle::File) continue;
    h.files->close(h.host);
    // Clearing the entry keeps a later close or program end from closing the same host handle
    // twice.
    h = {};
  }
}

// Interrupt 0x27: DX bytes of the running program's segment stay; its handlers stay installed.
void Dos::stay_resident(Regs& r) {
  // Relies on current_psp naming the running program, which run_program sets before its main
  // starts. Open files are left open, unlike in end_program.
  resident = Resident{current_psp, r.dx};
  exit_code = 0;
}

}  // namespace platform
