// The card dialogue checked against bytes written out by hand: the whole console of a run with
// both base-address complaints, and the 42 bytes of the file for every interrupt and DMA setting
// the card takes, so a wrong port, vector or mask in the setting tables shows at its offset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/dos_test_drive.h"
#include "tests/support/test_pc.h"
#include "tools/orvcfg/orvcfg.h"

namespace {

namespace fs = std::filesystem;
using test_support::bytes_of;
using test_support::first_difference;

// Plays scripted keys to the card dialogue in an emulated machine and compares its console text
// and 42-byte record with bytes typed in by hand. run_dialogue serves all the tests: it lays out a
// temporary drive, queues the keys, runs the program and reads the file back. Two tests check a
// whole record, while the parameterised suites vary one answer and compare the slice of the record
// that depends on it.
struct DialogueRun {
  std::string console;
  std::vector<std::uint8_t> file;  // empty when none was written
};

// The orvane folder is made before the run because the record goes inside it. A file that cannot
// be opened reads as an empty vector, so a missing record shows as a difference.
DialogueRun run_dialogue(const std::string& keys) {
  dos_test::TempTree tree{"orvcfg_independent"};
  tree.dir("orvane");
  platform::Machine machine;
  std::vector<std::uint8_t> queue(keys.begin(), keys.end());
  // Gives one key per wait, then nullopt once the script is used up. The queue is held by
  // reference, so it has to outlive run().
  machine.keyboard.set_wait_source([&queue]() -> std::optional<std::uint16_t> {
    if (queue.empty()) return std::nullopt;
    const std::uint16_t key = queue.front();
    queue.erase(queue.begin());
    return key;
  });
  EXPECT_EQ(tools::orvcfg::run({tree.root().string()}, machine), 0);
  std::ifstream in(tree.root() / "orvane" / "orvtmp.dat", std::ios::binary);
  return {machine.console.text, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
}

TEST(OrvcfgByHand, ConsoleAndFileOfARunWithBothBaseAddressComplaints) {
  // Key 7 is printer 3; FFFC is out of range, 2A9 has a low bit set, 3fc is taken; interrupt 15
  // and DMA channel 1.
  const DialogueRun r = run_dialogue("7" "FFFC\r" "2A9\r" "3fc\r" "15\r" "1\r");
  // Line ends are part of the check: a typed line echoes its CR before the CR LF that follows,
  // while the single-key printer answer has CR LF alone. The DMA question lists 5, 6 and 7, yet 1
  // is taken without complaint.
  EXPECT_EQ(r.console,
            "\r\n"
            "Orvane Personal Computer Interface Driver initialization. Version 1.00\n\r"
            "\r\n"
            "Enter printer number (0,1,2,3) ? 7\r\n"
            "\r\nEnter interface base address in hexadecimal ? FFFC\r\r\n"
            "\r\nERROR...Interface base address must be between 000h to 3FCh. \r\n"
            "\r\nEnter interface base address in hexadecimal ? 2A9\r\r\n"
            "\r\nERROR...Last two bits of interface base address must be zero. \r\n"
            "\r\nEnter interface base address in hexadecimal ? 3fc\r\r\n"
            "\r\nEnter interface interrupt switch setting (3,4,5,7,10,11,12,15) ? 15\r\r\n"
            "\r\nEnter DMA channel number switch setting (5,6,7) ? 1\r\r\n");
  // Words are stored low byte first: base 3FC is FC 03, then come the ports 3FC to 3FF. Interrupt
  // 15 is vector 0x77, at table address 0x77 * 4 = 0x1DC, hence DC 01.
  EXPECT_EQ(first_difference(r.file, bytes_of("03  FC 03  FC 03 FD 03 FE 03 FF 03"
                                              "  0F  A1 00 20 00 DC 01 01 00 80 7F"
                                              "  01 90  0A 00 0B 00 0C 00 83 00 02 00 03 00 00 00 49 05 01 00")),
            "");
}

TEST(OrvcfgByHand, EmptyAnswersGivePrinter0AndBase0) {
  // Enter alone at the printer question stores 0, and 0003 is read as interrupt 3, so leading
  // zeros do no harm.
  const DialogueRun r = run_dialogue("\r" "\r" "0003\r" "3\r");
  EXPECT_EQ(first_difference(r.file, bytes_of("00  00 00  00 00 01 00 02 00 03 00"
                                              "  03  21 00 00 00 2C 00 00 00 08 F7"
                                              "  03 90  0A 00 0B 00 0C 00 82 00 06 00 07 00 00 00 4B 07 03 00")),
            "");
}

struct SettingRecord {
  const char* answer;
  const char* bytes;  // the setting byte and its record
};

void PrintTo(const SettingRecord& c, std::ostream* out) { *out << "answer " << c.answer; }

class OrvcfgInterruptRecord : public testing::TestWithParam<SettingRecord> {};

TEST_P(OrvcfgInterruptRecord, FileHoldsTheSettingAndItsControllerRecordAtOffset11) {
  const DialogueRun r = run_dialogue(std::string("1" "300\r") + GetParam().answer + "\r" "5\r");
  // A shorter vector would put the iterators below past its end, so the test stops here.
  ASSERT_EQ(r.file.size(), 42u);
  EXPECT_EQ(first_difference(std::vector<std::uint8_t>(r.file.begin() + 11, r.file.begin() + 22), bytes_of(GetParam().bytes)),
            "");
}

INSTANTIATE_TEST_SUITE_P(EveryLine, OrvcfgInterruptRecord,
                         testing::Values(SettingRecord{"3", "03 21 00 00 00 2C 00 00 00 08 F7"},
                                         SettingRecord{"4", "04 21 00 00 00 30 00 00 00 10 EF"},
                                         SettingRecord{"5", "05 21 00 00 00 34 00 00 00 20 DF"},
                                         SettingRecord{"7", "07 21 00 00 00 3C 00 00 00 80 7F"},
                                         SettingRecord{"10", "0A A1 00 20 00 C8 01 01 00 04 FB"},
                                         SettingRecord{"11", "0B A1 00 20 00 CC 01 01 00 08 F7"},
                                         SettingRecord{"12", "0C A1 00 20 00 D0 01 01 00 10 EF"},
                                         SettingRecord{"15", "0F A1 00 20 00 DC 01 01 00 80 7F"}),
                         [](const testing::TestParamInfo<SettingRecord>& p) { return std::string("Irq") + p.param.answer; });

class OrvcfgDmaRecord : public testing::TestWithParam<SettingRecord> {};

TEST_P(OrvcfgDmaRecord, FileHoldsTheChannelReadyStatusAndControllerRecordFromOffset22) {
  const DialogueRun r = run_dialogue(std::string("1" "300\r" "5\r") + GetParam().answer + "\r");
  ASSERT_EQ(r.file.size(), 42u);
  EXPECT_EQ(first_difference(std::vector<std::uint8_t>(r.file.begin() + 22, r.file.end()), bytes_of(GetParam().bytes)), "");
}

// Channel 5 is channel 1 of the second controller, so both end in 49 05 01: mode 0x48 + 1, masked
// 4 + 1, unmasked 1. Their ports and page registers differ.
INSTANTIATE_TEST_SUITE_P(
    EveryChannel, OrvcfgDmaRecord,
    testing::Values(SettingRecord{"1", "01 90  0A 00 0B 00 0C 00 83 00 02 00 03 00 00 00 49 05 01 00"},
                    SettingRecord{"3", "03 90  0A 00 0B 00 0C 00 82 00 06 00 07 00 00 00 4B 07 03 00"},
                    SettingRecord{"5", "05 90  D4 00 D6 00 D8 00 8B 00 C4 00 C6 00 01 00 49 05 01 00"},
                    SettingRecord{"6", "06 90  D4 00 D6 00 D8 00 89 00 C8 00 CA 00 01 00 4A 06 02 00"},
                    SettingRecord{"7", "07 90  D4 00 D6 00 D8 00 8A 00 CC 00 CE 00 01 00 4B 07 03 00"}),
    [](const testing::TestParamInfo<SettingRecord>& p) { return std::string("Dma") + p.param.answer; });

}  // namespace
