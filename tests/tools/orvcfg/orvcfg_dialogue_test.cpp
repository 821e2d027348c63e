// The card dialogue run on an emulated machine with a scripted keyboard and drive C: on a
// temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/cards/card_settings.h"
#include "tests/platform/dos_test_drive.h"
#include "tests/support/files.h"
#include "tools/orvcfg/orvcfg.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;
using platform::cards::CardConfig;

// Runs the orvcfg dialogue in an emulated machine and checks the console, the exit status and the
// record in orvtmp.dat. The fixture's run() builds a fresh machine, feeds it the typed keys from a
// queue and returns when the program ends; console() and written() then show what that run left.
// questions_asked() shortens the console to one letter per message, so a test can state which
// questions came again. The temporary drive lasts for the whole test, so a second run meets the
// file of the first.
constexpr const char* kCreateFailed = "ERROR...Can not create disk file orvtmp.dat. \r\n";

// The questions and messages of the dialogue in the order the console showed them, one letter
// each: P printer, B base address, R base out of range, L base low bits, I interrupt, D DMA,
// C create failed, W write failed, X close failed.
std::string questions_asked(const std::string& console) {
  static const std::pair<const char*, char> kTexts[] = {
      {"Enter printer number (0,1,2,3) ? ", 'P'},
      {"Enter interface base address in hexadecimal ? ", 'B'},
      {"ERROR...Interface base address must be between 000h to 3FCh. ", 'R'},
      {"ERROR...Last two bits of interface base address must be zero. ", 'L'},
      {"Enter interface interrupt switch setting (3,4,5,7,10,11,12,15) ? ", 'I'},
      {"Enter DMA channel number switch setting (5,6,7) ? ", 'D'},
      {"ERROR...Can not create disk file orvtmp.dat. ", 'C'},
      {"ERROR...problem writing to disk file. ", 'W'},
      {"ERROR...Can not close disk file. ", 'X'},
  };
  std::string letters;
  // A known text is skipped whole and anything else one character at a time, so echoed answers and
  // line ends leave no letter. Answering 2A9 and then 2A8 to the base question, for example, gives
  // "PBLBID" for the whole dialogue.
  for (std::size_t at = 0; at < console.size();) {
    bool found = false;
    for (const auto& [text, letter] : kTexts) {
      // No text in the table is the beginning of another, so the order of the table does not
      // matter. Near the end of the console compare() sees a shorter piece, which is unequal.
      if (console.compare(at, std::strlen(text), text) == 0) {
        letters.push_back(letter);
        at += std::strlen(text);
        found = true;
        break;
      }
    }
    if (!found) ++at;
  }
  return letters;
}

class Orvcfg : public testing::Test {
 protected:
  // The dialogue does not make this folder itself; without it, creating the file fails.
  Orvcfg() { tree.dir("orvane"); }

  // Runs the dialogue with `keys` typed; returns the exit status.
  int run(const std::string& keys, platform::HostFiles* files = nullptr) {
    // A new machine starts with an empty console, so console() shows the latest run alone. The
    // queue is not emptied here: keys one run leaves unread would come first in the next.
    machine = std::make_unique<platform::Machine>();
    for (char c : keys) queue.push_back(static_cast<std::uint8_t>(c));
    // More keys than the type-ahead buffer holds: they come as the program waits for them.
    machine->keyboard.set_wait_source([this]() -> std::optional<std::uint16_t> {
      // An empty queue means the end of the input, not a key that is still to come.
      if (queue.empty()) return std::nullopt;
      const std::uint16_t key = queue.front();
      queue.erase(queue.begin());
      return key;
    });
    // With `files` given, the drive is mapped by hand so that the program's disk calls go through
    // that object. Otherwise the tool's own run() gets the folder as its argument.
    if (files) {
      machine->dos.map_drive(platform::Dos::kDriveC, tree.root().string(), *files);
      machine->dos.current_drive = platform::Dos::kDriveC;
      return platform::run_program(*machine, tools::orvcfg::kProgram, "").exit_code;
    }
    return tools::orvcfg::run({tree.root().string()}, *machine);
  }
  const std::string& console() const { return machine->console.text; }
  fs::path file() const { return tree.root() / "orvane" / "orvtmp.dat"; }
  // Copies at most one record into a zeroed array, so a short or empty file gives zeros for the
  // missing fields instead of reading past the end.
  CardConfig written() const {
    const std::string bytes = slurp(file());
    std::array<std::uint8_t, CardConfig::kSize> record{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
    return CardConfig(record);
  }

  // Declared before machine and so destroyed after it: the folder stays as long as the machine
  // that maps it.
  dos_test::TempTree tree{"orvcfg"};
  std::unique_ptr<platform::Machine> machine;
  // Unsigned bytes, so a key such as FFh widens to 00FFh in the 16-bit key code and not to FFFFh.
  std::vector<std::uint8_t> queue;
};

TEST_F(Orvcfg, TheWholeDialogueAndTheFileItWrites) {
  EXPECT_EQ(run("1" "2a8\r" "5\r" "7\r"), 0);
  EXPECT_EQ(console(),
            "\r\nOrvane Personal Computer Interface Driver initialization. Version 1.00\n\r\r\n"
            "Enter printer number (0,1,2,3) ? 1\r\n"
            "\r\nEnter interface base address in hexadecimal ? 2a8\r\r\n"
            "\r\nEnter interface interrupt switch setting (3,4,5,7,10,11,12,15) ? 5\r\r\n"
            "\r\nEnter DMA channel number switch setting (5,6,7) ? 7\r\r\n")
      << "no success message";
  const std::string bytes = slurp(file());
  ASSERT_EQ(bytes.size(), CardConfig::kSize);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[23]), 0x90);
  // Built from a list of characters because a string literal would end at its first zero byte. The
  // char() casts are needed where char is signed, since braces do not allow 0xA8 to be narrowed
  // silently.
  const std::string expected = {
      0x01, char(0xA8), 0x02, char(0xA8), 0x02, char(0xA9), 0x02, char(0xAA), 0x02, char(0xAB), 0x02,  // LPT2, 2A8h
      0x05, 0x21, 0x00, 0x00, 0x00, 0x34, 0x00, 0x00, 0x00, 0x20, char(0xDF),  // interrupt 5: vector 0Dh
      0x07, char(0x90),                                                         // DMA 7
      char(0xD4), 0x00, char(0xD6), 0x00, char(0xD8), 0x00, char(0x8A), 0x00, char(0xCC), 0x00, char(0xCE), 0x00,
      0x01, 0x00, 0x4B, 0x07, 0x03, 0x00};
  EXPECT_EQ(bytes, expected);
}

// One row of the table: the keys typed, the letters the console must then give, and the settings
// the file must hold.
struct Answers {
  const char* name;
  std::string keys;
  std::string asked;  // questions_asked() of the console
  std::uint8_t printer;
  std::uint16_t base;
  std::uint8_t irq;
  std::uint8_t dma;
};

class OrvcfgAnswers : public Orvcfg, public testing::WithParamInterface<Answers> {};

// GoogleTest finds this by the type of its argument and prints the row's name instead of its raw
// bytes.
void PrintTo(const Answers& a, std::ostream* out) { *out << a.name; }

TEST_P(OrvcfgAnswers, EachQuestionRepeatsUntilAnsweredWell) {
  const Answers& a = GetParam();
  EXPECT_EQ(run(a.keys), 0);
  EXPECT_EQ(questions_asked(console()), a.asked);
  const CardConfig c = written();
  EXPECT_EQ(c.printer_number(), a.printer);
  EXPECT_EQ(c.base_address(), a.base);
  // The port command address lies three above the base: 2A8h gives 2ABh.
  EXPECT_EQ(c.port_command(), a.base + 3);
  EXPECT_EQ(c.irq_setting(), a.irq);
  // The record table is indexed by the interrupt number itself, so setting 10 is compared with
  // entry 10 and not with the tenth choice of the question.
  EXPECT_EQ(c.irq(), platform::cards::kIrqRecords[a.irq]);
  EXPECT_EQ(c.dma_setting(), a.dma);
  EXPECT_EQ(c.dma(), platform::cards::kDmaRecords[a.dma]);
}

// The printer rows agree with keeping the low two bits of the key's code: 7 is 37h and gives 3, A
// is 41h and gives 1, 4 is 34h and gives 0. Enter, 0Dh, is the exception and gives 0. A refused
// answer adds its letter again: in " \x80\xFF/" four keys are refused before the 2 is taken, hence
// five times P.
INSTANTIATE_TEST_SUITE_P(
    Dialogue, OrvcfgAnswers,
    testing::Values(
        // The key question takes one key, no Enter.
        Answers{"PrinterEnterKeepsZero", "\r" "300\r3\r5\r", "PBID", 0, 0x300, 3, 5},
        Answers{"PrinterKey7Gives3", "7" "300\r3\r5\r", "PBID", 3, 0x300, 3, 5},
        Answers{"PrinterKeyAGives1", "A" "300\r3\r5\r", "PBID", 1, 0x300, 3, 5},
        Answers{"PrinterKey4GivesZero", "4" "300\r3\r5\r", "PBID", 0, 0x300, 3, 5},
        Answers{"PrinterSpaceAndHighCodesAskAgain", " \x80\xFF/" "2" "300\r3\r5\r", "PPPPPBID", 2, 0x300, 3, 5},
        // Base address: empty is 0; range and low-bit errors say so; other bad answers ask again silently.
        Answers{"BaseEmptyIsZero", "0" "\r3\r5\r", "PBID", 0, 0x000, 3, 5},
        Answers{"Base3FCAccepted", "0" "3FC\r3\r5\r", "PBID", 0, 0x3FC, 3, 5},
        // The low bits are checked first, so 3FD gives the low-bits message, as 2A9 does.
        Answers{"Base3FDAnd2A9LowBits", "0" "3FD\r2A9\r3FC\r3\r5\r", "PBLBLBID", 0, 0x3FC, 3, 5},
        Answers{"Base400AndFFFCOutOfRange", "0" "400\rFFFC\r278\r3\r5\r", "PBRBRBID", 0, 0x278, 3, 5},
        Answers{"BaseFFFFAndBadCharactersSilent", "0" "FFFF\r12G\r 2A\r2a8\r3\r5\r", "PBBBBID", 0, 0x2A8, 3, 5},
        Answers{"BaseLowerAndUpperCaseAlike", "0" "2A8\r3\r5\r", "PBID", 0, 0x2A8, 3, 5},
        Answers{"BaseBackspaceEdits", "0" "2A9\b8\r3\r5\r", "PBID", 0, 0x2A8, 3, 5},
        Answers{"BaseLongerThanFourCharactersKeepsFour", "0" "03BC0\r3\r5\r", "PBID", 0, 0x3BC, 3, 5},
        // Interrupt: only the card's lines; the second controller's records for 10 and up.
        Answers{"Irq10OnTheSecondController", "0" "300\r10\r5\r", "PBID", 0, 0x300, 10, 5},
        Answers{"Irq6And2AndEmptyAskAgain", "0" "300\r6\r2\r\r15\r5\r", "PBIIIID", 0, 0x300, 15, 5},
        Answers{"IrqLeadingZeros", "0" "300\r0007\r5\r", "PBID", 0, 0x300, 7, 5},
        Answers{"IrqNotDecimalAsksAgain", "0" "300\rA\r-4\r4\r5\r", "PBIIID", 0, 0x300, 4, 5},
        // DMA: 1 and 3 are taken though the question names 5, 6 and 7.
        Answers{"Dma1Accepted", "0" "300\r3\r1\r", "PBID", 0, 0x300, 3, 1},
        Answers{"Dma3Accepted", "0" "300\r3\r3\r", "PBID", 0, 0x300, 3, 3},
        Answers{"Dma0And2And4AskAgain", "0" "300\r3\r0\r2\r4\r6\r", "PBIDDDD", 0, 0x300, 3, 6}),
    [](const testing::TestParamInfo<Answers>& param) { return std::string(param.param.name); });

TEST_F(Orvcfg, ASecondRunLeavesTheFileUntouched) {
  ASSERT_EQ(run("1" "2a8\r5\r7\r"), 0);
  const std::string first = slurp(file());
  // The contents alone would not show a file rewritten with the same bytes; the time does.
  const auto first_time = fs::last_write_time(file());
  // The answers differ from the first run's, so an overwritten file would show in its contents
  // too.
  EXPECT_EQ(run("3" "300\r10\r5\r"), 0);
  EXPECT_TRUE(console().ends_with("(5,6,7) ? 5\r\r\n" + std::string(kCreateFailed))) << console();
  EXPECT_EQ(slurp(file()), first);
  EXPECT_EQ(fs::last_write_time(file()), first_time);

  // The existing name in another case is the same file on drive C:.
  fs::rename(file(), tree.root() / "orvane" / "ORVTMP.DAT");
  EXPECT_EQ(run("3" "300\r10\r5\r"), 0);
  EXPECT_EQ(questions_asked(console()), "PBIDC");
  // On a host that tells case apart, this shows that no second file was made beside ORVTMP.DAT.
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(Orvcfg, WithoutTheOrvaneFolderNothingIsWritten) {
  fs::remove(tree.root() / "orvane");
  EXPECT_EQ(run("1" "2a8\r5\r7\r"), 0);
  EXPECT_EQ(questions_asked(console()), "PBIDC");
  EXPECT_TRUE(fs::is_empty(tree.root())) << "the folder is not made either";
}

TEST_F(Orvcfg, TheEndOfTheInputEndsTheDialogueWithoutAFile) {
  // Each input stops before four good answers are in: "6" is no valid interrupt, and 2a9 fails on
  // its low bits. The file must not appear until the last question is answered.
  for (const std::string keys : {"", "1", "1" "2a8\r", "1" "2a8\r5\r", "1" "2a8\r6\r", "1" "2a9"}) {
    SCOPED_TRACE(keys);
    EXPECT_EQ(run(keys), 0);
    EXPECT_FALSE(fs::exists(file()));
  }
  EXPECT_EQ(run("1" "2a8\r5\r7"), 0) << "a last answer without its line end";
  EXPECT_EQ(written().dma_setting(), 7);
}

// The real file system, but writes and closes on drive C: can be made to fail.
class FailingFiles final : public platform::HostFiles {
 public:
  bool fail_write = false, fail_close = false;
  Kind kind(const std::string& p) override { return real().kind(p); }
  std::vector<std::string> list(const std::string& p) override { return real().list(p); }
  bool searchable(const std::string& p) override { return real().searchable(p); }
  std::optional<std::string> canonical(const std::string& p) override { return real().canonical(p); }
  Opened open(const std::string& r, const std::vector<std::string>& p, Access a) override { return real().open(r, p, a); }
  Opened create_new(const std::string& r, const std::vector<std::string>& p) override { return real().create_new(r, p); }
  long read(int h, std::uint8_t* into, std::size_t n) override { return real().read(h, into, n); }
  long write(int h, const std::uint8_t* from, std::size_t n) override {
    // A failed write reports -1 and passes nothing on, so the file stays as it was.
    return fail_write ? -1 : real().write(h, from, n);
  }
  bool close(int h) override {
    // Closes the real handle first, so that a reported failure does not leave it open.
    const bool closed = real().close(h);
    return closed && !fail_close;
  }

 private:
  static HostFiles& real() { return platform::real_host_files(); }
};

TEST_F(Orvcfg, WriteAndCloseFailuresAreReportedAndTheProgramStillEndsWell) {
  const struct {
    bool write, close;
    const char* asked;
  } cases[] = {{true, false, "PBIDW"}, {false, true, "PBIDX"}, {true, true, "PBIDWX"}};
  // The last case shows that the program still closes the file after a failed write, as both
  // messages appear, W before X.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    // The file left by the case before would make creation fail, and the console would give C
    // instead of W or X.
    fs::remove(file());
    FailingFiles files;
    files.fail_write = c.write;
    files.fail_close = c.close;
    EXPECT_EQ(run("1" "2a8\r5\r7\r", &files), 0);
    EXPECT_EQ(questions_asked(console()), c.asked);
    // All three messages end this way, so this checks that nothing follows the error on the
    // console.
    EXPECT_TRUE(console().ends_with(". \r\n"));
  }
}

}  // namespace
