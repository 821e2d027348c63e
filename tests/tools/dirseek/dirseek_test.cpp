// dirseek run on an emulated machine whose drive C: is a temporary tree.
#include <gtest/gtest.h>

#include "tests/platform/dos_test_drive.h"
#include "tools/dirseek/dirseek.h"

namespace {

using dos_test::TempTree;

const std::string kLongName(63, 'n');             // a directory name that just fits the target buffer
// 5 + 56 makes 61 characters, and "C:\" brings the full path to 64, one more than the longest
// argument accepted.
const std::string kDeep = "work/" + std::string(56, 'd');  // too deep for "C:\" and its path to be saved

struct Case {
  const char* name;
  std::string start;                    // working directory, relative to the tree
  std::vector<std::string> arguments;
  int status;
  const char* current_after;  // C:'s current directory afterwards, as DOS reports it
  // Cases that expect a silent run leave this out.
  const char* console = "";
};

// googletest finds this by argument-dependent lookup and shows the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Dirseek : public testing::TestWithParam<Case> {
 protected:
  // The tree is built once and shared by all cases. That works because each case makes its own
  // Machine, so a changed current directory does not reach the next case.
  static void SetUpTestSuite() {
    tree = new TempTree("dirseek");
    tree->dir("work/Sub");
    tree->dir("work/" + kLongName);
    tree->dir(kDeep);
    tree->file("work/notes.txt", "x");
  }
  static void TearDownTestSuite() { delete tree; }
  static TempTree* tree;
};
TempTree* Dirseek::tree = nullptr;

TEST_P(Dirseek, ExitStatusAndTheDirectoryAfterwards) {
  const Case& c = GetParam();
  platform::Machine machine;
  // In order: the host directory that becomes C:, the host working directory, and the arguments.
  // The start is given relative to the tree, so it is joined to the root here.
  tools::dirseek::Options options{tree->root().string(), (tree->root() / c.start).string(), c.arguments};
  EXPECT_EQ(tools::dirseek::run(options, machine), c.status);
  // The directory is reported without drive or leading backslash, "work" for C:\work. Checking it
  // as well as the status shows that a successful change was undone again.
  EXPECT_EQ(machine.dos.drive(platform::Dos::kDriveC)->current_directory(), c.current_after);
  EXPECT_EQ(machine.console.text, c.console);
}


// "..\.." from work reaches the root with its first step and fails on the second. The refused
// argument has 63 + 2 characters, and its first 63 are exactly kLongName. In the last case the
// start cannot be saved, so the expected result is status 255 with C: left in the target, work,
// and not in kDeep.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dirseek,
    testing::Values(
        Case{"ExistingDirectory", "work", {"sub"}, 0, "work"},
        Case{"ExistingDirectoryByDosPath", "work", {"C:\\WORK\\SUB"}, 0, "work"},
        Case{"AFile", "work", {"notes.txt"}, 1, "work"},
        Case{"AMissingPath", "work", {"nothere"}, 1, "work"},
        Case{"DotDotPastTheRoot", "work", {"..\\.."}, 1, "work"},
        Case{"NoArgument", "work", {}, 0, "work", "You don't have a pathname argument for dirseek.exe"},
        Case{"OnlyBlanks", "work", {"  "}, 0, "work", "You don't have a pathname argument for dirseek.exe"},
        Case{"SecondArgumentIgnored", "work", {"sub", "nothere"}, 0, "work"},
        Case{"SecondArgumentNotTried", "work", {"nothere", "sub"}, 1, "work"},
        Case{"ArgumentOf63Characters", "work", {kLongName}, 0, "work"},
        // Cut to 63 characters it would name the directory above and succeed.
        Case{"ArgumentOver63CharactersRefused", "work", {kLongName + "\\x"}, 1, "work"},
        Case{"CurrentDirectoryTooLongToSave", kDeep, {"\\work"}, 255, "work"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(DirseekOtherDrive, ADriveLetterOfAnotherMappedDriveChangesThatDrive) {
  TempTree c_tree("dirseek_c"), d_tree("dirseek_d");
  c_tree.dir("here");
  d_tree.dir("there/below");
  platform::Machine machine;
  // Drives are numbered from A: as 0, so 3 is D:. C: is mapped by run itself from the options.
  machine.dos.map_drive(3, d_tree.root().string());
  tools::dirseek::Options options{c_tree.root().string(), (c_tree.root() / "here").string(), {"D:\\there\\below"}};
  EXPECT_EQ(tools::dirseek::run(options, machine), 0);
  // C: must be back where it began even though the target was on another drive.
  EXPECT_EQ(machine.dos.drive(platform::Dos::kDriveC)->current_directory(), "here");
  EXPECT_EQ(machine.dos.drive(3)->current_directory(), "there\\below") << "the other drive stays at the target";
}

}  // namespace
