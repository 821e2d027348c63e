// The DOS drive and file services on a temporary directory tree.
#include <gtest/gtest.h>

#include "platform/dos_program.h"
#include "tests/platform/dos_test_drive.h"

using namespace platform;
using dos_test::DosPc;
using dos_test::TempTree;

namespace {

constexpr std::uint16_t kPathNotFound = 3;

// Members are built in the order they are declared, before the constructor body runs: both trees
// exist when the drive is mapped, and the body then fills the folder that is already drive C:.
class DosFiles : public testing::Test {
 protected:
  DosFiles() {
    tree.dir("Orvane/Sub");
    tree.file("Orvane/OrvTmp.dat", "twelve bytes");
    tree.file("plain.txt", "x");
    // The link sits on the drive but its target does not, so a path through it looks valid by name
    // and has to be refused by where it leads.
    std::filesystem::create_directory_symlink(outside.root(), tree.root() / "away");
  }
  TempTree tree{"dos_files"};
  TempTree outside{"dos_files_outside"};
  DosPc pc{tree.root()};
};

struct DirectoryCase {
  const char* name;
  const char* path;
  const char* current_after;  // as 47h reports it; nullptr: refused with "path not found"
};

TEST_F(DosFiles, ChangeDirectoryMatchesNamesWithoutCaseAndStaysInsideTheDrive) {
  const DirectoryCase cases[] = {
      {"backslashes, another case", "\\ORVANE\\sub", "Orvane\\Sub"},
      {"forward slashes", "/orvane/SUB/", "Orvane\\Sub"},
      {"drive letter, relative", "C:orvane", "Orvane"},
      {"dot and dot-dot inside", "\\orvane\\.\\sub\\..", "Orvane"},
      {"the root", "\\", ""},
      {"dot-dot past the root", "\\orvane\\..\\..", nullptr},
      {"a host path that is not on the drive", "/etc", nullptr},
      {"a link out of the drive", "\\away", nullptr},
      {"a file", "\\plain.txt", nullptr},
      {"through a file", "\\plain.txt\\x", nullptr},
      {"missing", "\\nothere", nullptr},
      {"empty", "", nullptr},
      {"a drive that is not mapped", "Q:\\", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the root. Relative paths such as C:orvane depend on it, and after a
    // refusal the empty directory name then shows that nothing moved.
    ASSERT_FALSE(pc.call(0x3B, "\\").carry);
    const Regs r = pc.call(0x3B, c.path);
    if (c.current_after) {
      EXPECT_FALSE(r.carry);
      EXPECT_EQ(pc.current_directory(), c.current_after);
    } else {
      EXPECT_TRUE(r.carry);
      EXPECT_EQ(r.ax, kPathNotFound);
      EXPECT_EQ(pc.current_directory(), "") << "a refused change leaves the directory";
    }
  }
  ASSERT_FALSE(pc.call(0x3B, "orvane").carry);
  EXPECT_FALSE(pc.call(0x3B, "sub").carry) << "relative to the current directory";
  EXPECT_EQ(pc.current_directory(), "Orvane\\Sub");
}

TEST_F(DosFiles, CurrentDriveAndDirectoryOfEachDrive) {
  TempTree second{"dos_files_d"};
  second.dir("deep");
  // Drives are numbered in two ways here: map_drive counts from 0, so 3 is D:, while function 47h
  // counts from 1 and keeps 0 for the current drive, so D: is 4 below.
  pc.machine.dos.map_drive(3, second.root().string());
  EXPECT_EQ(pc.call(0x19).al(), Dos::kDriveC);
  EXPECT_FALSE(pc.call(0x3B, "d:\\DEEP").carry);
  EXPECT_EQ(pc.current_directory(4), "deep") << "the other drive's directory changed";
  EXPECT_EQ(pc.current_directory(0), "") << "the current drive's did not";
  EXPECT_EQ(pc.call(0x19).al(), Dos::kDriveC);
  EXPECT_EQ(pc.current_directory(1), "<error 15>") << "drive A: is not there";

  // A directory too deep to be named in the 64 bytes of the answer is not reported.
  const std::string deep = std::string(40, 'a') + "/" + std::string(30, 'b');
  // The path is 40 + 1 + 30 = 71 characters, 72 with its closing zero. Function 3Bh still enters
  // it; only the report by 47h fails, with error 3.
  tree.dir(deep);
  ASSERT_FALSE(pc.call(0x3B, deep).carry);
  EXPECT_EQ(pc.current_directory(), "<error 3>");
}

TEST_F(DosFiles, CreateNewWriteCloseOpenRead) {
  Regs r = pc.call(0x5B, "c:\\ORVANE\\New.Dat");
  ASSERT_FALSE(r.carry);
  const std::uint16_t handle = r.ax;
  // The data goes to offset 0x100 because call puts its own text at offset 0. The write is issued
  // through int86 directly, since call would set DX back to 0.
  pc.machine.memory.write(FarPtr{0x100, pc.scratch}, "abc", 3);
  r = {};
  r.bx = handle;
  r.cx = 3;
  r.ds = pc.scratch;
  r.dx = 0x100;
  r.set_ah(0x40);
  pc.machine.int86(0x21, r);
  EXPECT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 3);
  r = {};
  r.bx = handle;
  // Close needs only the handle in BX, which call passes on from r; that it replaces DS and DX
  // does not matter here.
  EXPECT_FALSE(pc.call(0x3E, "", r).carry);
  EXPECT_TRUE(std::filesystem::exists(tree.root() / "Orvane" / "New.Dat")) << "the name as the program spelled it";

  // Created new fails on an existing name, whatever its case, and leaves the file alone.
  for (const char* again : {"\\orvane\\new.dat", "\\ORVANE\\ORVTMP.DAT"}) {
    SCOPED_TRACE(again);
    r = pc.call(0x5B, again);
    EXPECT_TRUE(r.carry);
    // 0x50 is the DOS error for a file that already exists, as distinct from the path error 3
    // expected below for a missing folder.
    EXPECT_EQ(r.ax, 0x50);
  }
  r = pc.call(0x5B, "\\missing\\file.dat");
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, kPathNotFound);
  r = pc.call(0x5B, "\\away\\file.dat");
  EXPECT_EQ(r.ax, kPathNotFound) << "nothing is created through a link out of the drive";
  EXPECT_TRUE(std::filesystem::is_empty(outside.root()));

  r = pc.call(0x3D, "C:/orvane/orvtmp.DAT");
  ASSERT_FALSE(r.carry);
  r.bx = r.ax;
  // 42 bytes are asked for and the file holds 12. Reaching the end early is no error: carry stays
  // clear and AX gives the count really read.
  r.cx = 42;
  r.si = 0;
  r.set_ah(0x3F);
  r.ds = pc.scratch;
  r.dx = 0x100;
  pc.machine.int86(0x21, r);
  ASSERT_FALSE(r.carry);
  EXPECT_EQ(r.ax, 12) << "a short file reads short";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pc.machine.memory.at(FarPtr{0x100, pc.scratch})), 12),
            "twelve bytes");

  const struct {
    const char* path;
    std::uint16_t error;
  } refused[] = {{"\\orvane\\none.dat", 2}, {"\\none\\x.dat", 3}, {"\\orvane", 5}, {"\\..\\x", 3}};
  // The codes tell the cases apart: 2 when only the last name is missing, 3 when a folder on the
  // way is missing or the path climbs above the root, 5 when the name is a directory.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    r = pc.call(0x3D, c.path);
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ax, c.error);
  }
  // Reading the file back on the host also proves that the refused second create did not truncate
  // it.
  std::ifstream written(tree.root() / "Orvane" / "New.Dat");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "abc");
}

// The drive checks a path before the file is opened; a link swapped in between (a folder of the
// path replaced by a link out of the drive) must not lead the open or the create outside.
TEST_F(DosFiles, OpenAndCreateFollowNoLinkSwappedInAfterTheCheck) {
  // The outside file has the same name as the one expected on the drive, so following the link
  // would succeed and show up as a missing failure, not be hidden by a file that is not there.
  const std::filesystem::path secret = outside.file("OrvTmp.dat", "outside");
  std::filesystem::remove_all(tree.root() / "Orvane");
  std::filesystem::create_directory_symlink(outside.root(), tree.root() / "Orvane");
  std::filesystem::create_symlink(secret, tree.root() / "last.dat");
  // The host file layer is called directly with the path already split into names. That skips the
  // drive's own check and leaves the state a late swap would produce.
  HostFiles& files = real_host_files();
  const std::string root = tree.root().string();
  const struct {
    const char* name;
    std::vector<std::string> parts;
  } cases[] = {{"a folder on the way is a link", {"Orvane", "OrvTmp.dat"}}, {"the file itself is a link", {"last.dat"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files.open(root, c.parts, HostFiles::Access::ReadWrite).failure, HostFiles::Failure::Denied);
  }
  EXPECT_EQ(files.create_new(root, {"Orvane", "New.dat"}).failure, HostFiles::Failure::Denied);
  EXPECT_FALSE(std::filesystem::exists(outside.root() / "New.dat")) << "nothing created outside the drive";
  // An ordinary file must still open, or a layer that denied everything would pass the checks
  // above. The handle belongs to the caller, who closes it.
  const HostFiles::Opened plain = files.open(root, {"plain.txt"}, HostFiles::Access::Read);
  ASSERT_EQ(plain.failure, HostFiles::Failure::None);
  files.close(plain.handle);
}

TEST(DosLineInput, EchoesEditsAndStopsAtTheRoom) {
  Machine m;
  const std::uint16_t seg = m.allocate_segment(64);
  // Function 0Ah takes a buffer whose byte 0 is the room, Enter included. It returns the length
  // without the Enter in byte 1 and the text from byte 2 on.
  m.memory.write8(FarPtr{0, seg}.linear(), 5);  // 4 characters and the Enter
  // The backspace removes the 2, then 3, 4 and 5 fill the line to 1345. The 6 finds no room and
  // only rings, and Enter ends the line with a count of 4.
  m.keyboard.type("12\b3456\r");
  Regs r;
  r.set_ah(0x0A);
  r.ds = seg;
  m.int86(0x21, r);
  EXPECT_EQ(m.memory.read8(FarPtr{1, seg}.linear()), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.memory.at(FarPtr{2, seg})), 5), "1345\r");
  EXPECT_EQ(m.console.text, "12\b \b345\a\r") << "backspace rubs out, a key beyond the room rings";
  EXPECT_FALSE(m.dos.input_ended);

  m.console.text.clear();
  // The buffer still holds the first line, so the count has to be rewritten from 4 to 0.
  m.int86(0x21, r);  // no keys and nothing to wait for: the line ends empty
  EXPECT_EQ(m.memory.read8(FarPtr{1, seg}.linear()), 0);
  EXPECT_TRUE(m.dos.input_ended);
}

// A resident program: installs a handler, keeps part of its segment and ends through 0x27.
struct ResidentData {
  std::uint16_t calls = 0;
};
void resident_main(ResidentData& data, ProgramEnv& env) {
  // The handler runs long after this function has returned. It therefore captures the memory
  // pointer and the far address by value, not env or data by reference, and finds the counter anew
  // on each call.
  const FarPtr handler = env.machine.interrupts.install_native(
      [memory = &env.machine.memory, at = env.far(&data)](Regs& r) {
        auto* d = reinterpret_cast<ResidentData*>(memory->at(at));
        r.ax = ++d->calls;
      },
      "resident test handler");
  env.machine.interrupts.set_vector(0x60, handler);
  Regs r;
  // Interrupt 0x27 takes in DX how many bytes of the segment to keep: 0x110 is 272, the 256-byte
  // prefix and 16 bytes after it.
  r.dx = 0x110;
  env.machine.int86(0x27, r);
}
constexpr ProgramImage kResident = make_program_image<ResidentData, resident_main>("resident");

struct TailData {
  char tail[128];
};
void tail_main(TailData& data, ProgramEnv& env) {
  const auto tail = env.command_tail();
  // The copy adds no closing zero. The tail is at most 126 characters, as the test below checks,
  // so the 128-byte field holds it.
  tail.copy(data.tail, tail.size());
  // The length leaves as the exit code, which lets the test read it without looking into the
  // program's data.
  env.exit(static_cast<std::uint8_t>(tail.size()));
}
constexpr ProgramImage kTail = make_program_image<TailData, tail_main>("tail");

TEST(DosPrograms, ExitCodeTailAndStayingResident) {
  Machine m;
  const auto run = run_program(m, kTail, " two words");
  EXPECT_EQ(run.exit_code, 10);
  EXPECT_FALSE(run.resident);
  // The tail text starts at 0x81 in the prefix and ends with a carriage return: 10 characters and
  // the return make the 11 bytes compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.memory.at(FarPtr{0x81, run.psp_segment})), 11), " two words\r");
  // From 0x81 to the prefix's last byte, 0xFF, there are 127 bytes. One goes to the carriage
  // return, so 200 characters are cut to 126.
  EXPECT_EQ(run_program(m, kTail, std::string(200, 'x')).exit_code, 126) << "the tail keeps what the prefix holds";

  const auto tsr = run_program(m, kResident, "");
  EXPECT_TRUE(tsr.resident);
  EXPECT_EQ(tsr.exit_code, 0);
  ASSERT_TRUE(m.dos.resident);
  EXPECT_EQ(m.dos.resident->psp, tsr.psp_segment);
  EXPECT_EQ(m.dos.resident->bytes, 0x110);
  EXPECT_NE(m.allocate_segment(16), tsr.psp_segment) << "the resident segment stays taken";
  Regs r;
  m.int86(0x60, r);
  m.int86(0x60, r);
  EXPECT_EQ(r.ax, 2) << "the handler stays installed and keeps its state in the resident segment";
}

}  // namespace

namespace {

TEST(DosDriveStart, TheWorkingDirectoryCountsOnlyInsideTheDrive) {
  TempTree tree("dos_drive_start");
  tree.dir("drive/Deep/er");
  tree.dir("drive2");
  // The root is given with a trailing slash while the host directories below come without one;
  // both spellings must name the same drive.
  DosDrive drive(real_host_files(), (tree.root() / "drive").string() + "/");
  EXPECT_TRUE(drive.start_at_host_directory((tree.root() / "drive" / "Deep" / "er").string()));
  EXPECT_EQ(drive.current_directory(), "Deep\\er");
  EXPECT_FALSE(drive.start_at_host_directory((tree.root() / "drive2").string())) << "a sibling sharing the name's start";
  // The drive stood in Deep\er before this call, so a refused start goes back to the root. A
  // refused 3Bh, by contrast, leaves the directory as it was.
  EXPECT_EQ(drive.current_directory(), "");
  EXPECT_TRUE(drive.start_at_host_directory((tree.root() / "drive").string()));
  EXPECT_EQ(drive.current_directory(), "");
}

}  // namespace
