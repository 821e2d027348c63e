// The orvport executable as a check of a configuration: silent with status 0 when orvport stays
// resident, orvport's message and status 2 when it does not.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/cards/card_settings.h"
#include "tests/platform/dos_test_drive.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;

struct Outcome {
  // Stays -1 when the program did not exit by itself, for instance when a signal ended it, so such
  // an end matches neither 0 nor 2.
  int status = -1;
  std::string out, err;
};

class OrvportProcess : public testing::Test {
 protected:
  // Goes through the shell, which splits `arguments` at blanks, so a folder name with a space
  // would arrive as two arguments. Both streams land in files of the temporary tree and are read
  // back once the program has ended; input is empty, so nothing can wait for a key.
  Outcome run(const std::string& arguments) {
    const fs::path out = tree.root() / "stdout", err = tree.root() / "stderr";
    const int raw = std::system((std::string(ORVPORT_PROGRAM) + " " + arguments + " >" + out.string() + " 2>" +
                                 err.string() + " </dev/null")
                                    .c_str());
    return Outcome{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  }
  // `bytes` cuts the record short: 42 writes it whole, 41 leaves off its last byte. It must not
  // exceed the size of the record, which is read directly from memory.
  void write_record(const platform::cards::CardConfig& c, std::size_t bytes = 42) {
    tree.file("drive/orvane/orvtmp.dat", std::string(reinterpret_cast<const char*>(c.bytes().data()), bytes));
  }
  std::string drive() const { return "--drive-c " + (tree.root() / "drive").string(); }

  dos_test::TempTree tree{"orvport_process"};
};

TEST_F(OrvportProcess, AUsableConfigurationInstallsSilently) {
  write_record(platform::cards::dialogue_record(1, 0x2A8, 10, 5));
  const Outcome r = run(drive());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST_F(OrvportProcess, SaysWhyItDidNotInstall) {
  // The folder exists but holds no file yet, so it is the open that fails.
  tree.dir("drive/orvane");
  Outcome r = run(drive());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "ERROR...can not open file orvtmp.dat. aborting\n\r");

  write_record(platform::cards::dialogue_record(1, 0x2A8, 10, 5), 41);
  r = run(drive());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "ERROR...file orvtmp.dat is too short. aborting\n\r");

  // A base address the dialogue takes but where the board's DMA controller sits.
  write_record(platform::cards::dialogue_record(1, 0x000, 10, 5));
  r = run(drive());
  EXPECT_EQ(r.status, 2);
  // This refusal is looked for on standard error, whereas the two messages above came on standard
  // output.
  EXPECT_NE(r.err.find("the card cannot sit where its configuration says"), std::string::npos) << r.err;

  r = run("--drive-c");
  EXPECT_EQ(r.status, 2) << "an option without its folder";
  EXPECT_EQ(r.err, "orvport: --drive-c needs the folder that is drive C:\n");
}

}  // namespace
