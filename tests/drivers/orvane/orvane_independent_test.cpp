// drv_orvane byte by byte on tiny pictures, with every expected stream worked out by hand from
// the card printer's protocol rather than from the code: page headers and their flags, pass ends,
// whole page-wide blocks with the picture centred in them, both renderers in every colour mode,
// sample depths, the column walk of the newsprint renderer and the carries of the diffusion from
// one job to the next. Also what Describe publishes, to the byte, and the printer number it reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drivers/separation/orvane/hooks.h"
#include "tests/drivers/orvane/card_bios_double.h"
#include "tests/drivers/separation/separation_rig.h"
#include "tests/platform/dos_test_drive.h"
#include "tests/support/test_pc.h"

namespace {

using driver::DriverFunction;
using separation_test::list_texts;
using separation_test::Rig;
using test_support::bytes_of;
using test_support::first_difference;

using namespace orvane_test;

// One source line: planes 0, 1 and 2 one after the other.
Bytes planes(const Bytes& p0, const Bytes& p1, const Bytes& p2) {
  Bytes line = p0;
  line.insert(line.end(), p1.begin(), p1.end());
  line.insert(line.end(), p2.begin(), p2.end());
  return line;
}

class OrvaneCard {
 public:
  // Drive C: holds `record` as the card's configuration file; none when nullopt.
  explicit OrvaneCard(const std::optional<std::string>& record = config_record(1)) {
    if (record) tree.file("orvane/orvtmp.dat", *record);
    rig.pc.machine.dos.map_drive(platform::Dos::kDriveC, tree.root().string());
  }

  struct Job {
    std::vector<Bytes> lines;
    int source_width, output_width, output_height;
    int color, dither;
    int bits = 8;
  };

  // Runs the job through the host's job runner; false when a call returned 0.
  bool print(const Job& job) {
    rig.describe_for(job.source_width, static_cast<int>(job.lines.size()), job.output_width, job.output_height,
                     job.color, job.dither, job.bits);
    return rig.run_job(job.lines);
  }

  dos_test::TempTree tree{"orvane_independent"};
  Rig rig{drv_orvane_image()};
  CardBiosDouble card{rig.pc.machine};
};

// The expected stream: hex bytes (with NN*count for runs) where each {...} is one block as the
// card reads it, which must be the whole 400-byte line of paper entry 1.
Bytes stream(const std::string& text) {
  Bytes out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    const Bytes plain = bytes_of(text.substr(at, open == std::string::npos ? std::string::npos : open - at));
    out.insert(out.end(), plain.begin(), plain.end());
    if (open == std::string::npos) break;
    const std::size_t close = text.find('}', open);
    const Bytes block = bytes_of(text.substr(open + 1, close - open - 1));
    EXPECT_EQ(block.size(), 400u) << "a block of the expected stream: " << text.substr(open, close - open + 1);
    out.insert(out.end(), block.begin(), block.end());
    at = close + 1;
  }
  return out;
}

struct GoldenJob {
  const char* name;
  OrvaneCard::Job job;
  const char* expected;
};

void PrintTo(const GoldenJob& c, std::ostream* out) { *out << c.name; }

class OrvaneGolden : public testing::TestWithParam<GoldenJob> {};

TEST_P(OrvaneGolden, StreamMatchesByteForByte) {
  OrvaneCard pc;
  ASSERT_TRUE(pc.print(GetParam().job));
  EXPECT_EQ(first_difference(pc.card.stream, stream(GetParam().expected)), "");
  EXPECT_EQ(pc.card.printers, std::vector<std::uint16_t>(pc.card.printers.size(), 1));
}

// Paper entry 1 is 3200 dots across: 400 page bytes, so a picture of one image byte stands at byte
// 199 of a 200-word block. Brightness and contrast stay 0, so the ink of a light value v is 255 - v.
INSTANTIATE_TEST_SUITE_P(
    TinyPictures, OrvaneGolden,
    testing::Values(
        // Yellow from plane 2 (ink 0, 191 / 223, 0) never reaches a dot; magenta (127, 255 / 255, 255)
        // prints the second dot, then both; cyan (255, 0 / 191, 63) the first dot twice; black at
        // half the common ink (63, 0 / 31, 0) stays blank under the carries.
        GoldenJob{"FourColourDiffusion2x2",
                  {{planes({0, 255}, {128, 0}, {255, 64}), planes({64, 192}, {0, 0}, {32, 255})}, 2, 2, 2,
                   kFourColour, kDiffusion},
                  "9B 50 00 04 00 01 07 00 {00*400} {00*400}"
                  " 9B 57 00 00 9B 50 00 04 00 01 0A 00 {00*199 40 00*200} {00*199 C0 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 09 00 {00*199 80 00*200} {00*199 80 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 28 00 {00*400} {00*400} 04"},
        // Newsprint from row 2, byte 1 of the screen row in the first pass, (1, 2) in the second
        // and (2, 2) in the third; the last pass of three colours carries 0x20 with cyan.
        GoldenJob{"ThreeColourNewsprint3x1",
                  {{planes({0, 128, 255}, {40, 200, 90}, {255, 0, 60})}, 3, 3, 1, kThreeColour, kNewsprint},
                  "9B 50 00 04 00 01 07 00 {00*199 60 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 0A 00 {00*199 C0 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 29 00 {00*199 C0 00*200} 04"},
        // Three values over five dots: the column walk gives them 1, 2 and 1 dots and leaves the
        // fifth blank (1111 0), where the accumulator walk would fill all five.
        GoldenJob{"BlackNewsprintThreeToFiveAcross",
                  {{planes({0, 0, 0}, {0, 0, 0}, {0, 0, 0})}, 3, 5, 1, kBlack, kNewsprint},
                  "9B 50 00 04 00 01 20 00 {00*199 F0 00*200} 04"},
        // Nine dots: two image bytes, the second holding only the ninth dot; grey of (100, 150, 250)
        // is 59 + 45 + 27 = 131.
        GoldenJob{"BlackDiffusionNineWide",
                  {{planes(Bytes(9, 0), Bytes(9, 0), Bytes(9, 0)), planes(Bytes(9, 100), Bytes(9, 150), Bytes(9, 250))},
                   9, 9, 2, kBlack, kDiffusion},
                  "9B 50 00 04 00 01 20 00 {00*199 FF 80 00*199} {00*199 77 00*200} 04"},
        // Doubled across (three dots of four, the last one blank) and tripled down, every copy on
        // the next screen row; the black pass at half the full ink is level 18 of the screen.
        GoldenJob{"FourColourNewsprintDoubledBothWays",
                  {{planes({0, 0}, {0, 0}, {0, 0})}, 2, 4, 3, kFourColour, kNewsprint},
                  "9B 50 00 04 00 01 07 00 {00*199 E0 00*200} {00*199 E0 00*200} {00*199 E0 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 0A 00 {00*199 E0 00*200} {00*199 E0 00*200} {00*199 E0 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 09 00 {00*199 E0 00*200} {00*199 E0 00*200} {00*199 E0 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 28 00 {00*199 C0 00*200} {00*199 C0 00*200} {00*199 20 00*200} 04"},
        // Two source lines to one raster line: only the first is printed, the second sends nothing.
        GoldenJob{"BlackDiffusionTwoLinesToOne",
                  {{planes({0, 255, 0}, {0, 255, 0}, {0, 255, 0}), planes({255, 0, 255}, {255, 0, 255}, {255, 0, 255})},
                   3, 3, 1, kBlack, kDiffusion},
                  "9B 50 00 04 00 01 20 00 {00*199 A0 00*200} 04"},
        // Four-bit samples go through the remap (v to 17 v) before the tone table: plane 2 (15, 7, 0)
        // is ink 0, 136, 255.
        GoldenJob{"ThreeColourDiffusionFourBitSamples",
                  {{planes({0, 15, 8}, {3, 12, 15}, {15, 7, 0})}, 3, 3, 1, kThreeColour, kDiffusion, 4},
                  "9B 50 00 04 00 01 07 00 {00*199 20 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 0A 00 {00*400}"
                  " 9B 57 00 00 9B 50 00 04 00 01 29 00 {00*199 A0 00*200} 04"},
        // Four-bit samples in four colours: the black pass takes the largest raw sample of a pixel
        // through the remap (2, 4, 15 give light 34, 68, 255: ink 221, 187, 0, halved).
        GoldenJob{"FourColourDiffusionFourBitSamples",
                  {{planes({0, 4, 15}, {2, 0, 15}, {1, 3, 15}), planes({15, 0, 9}, {15, 0, 6}, {15, 0, 3})}, 3, 3, 2,
                   kFourColour, kDiffusion, 4},
                  "9B 50 00 04 00 01 07 00 {00*199 40 00*200} {00*199 60 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 0A 00 {00*199 C0 00*200} {00*199 60 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 09 00 {00*199 C0 00*200} {00*199 40 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 28 00 {00*400} {00*199 40 00*200} 04"},
        // The same pixels doubled across with newsprint: the black values 110 and 93 are no
        // multiples of 6 and read the screen table across its rows and levels.
        GoldenJob{"FourColourNewsprintFourBitSamplesDoubled",
                  {{planes({0, 4, 15}, {2, 0, 15}, {1, 3, 15})}, 3, 6, 1, kFourColour, kNewsprint, 4},
                  "9B 50 00 04 00 01 07 00 {00*199 E0 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 0A 00 {00*199 E0 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 09 00 {00*199 E0 00*200}"
                  " 9B 57 00 00 9B 50 00 04 00 01 28 00 {00*199 40 00*200} 04"},
        // Ten dots: a whole byte, then a partial one that does not move the screen on; the second
        // raster line starts one byte position further along.
        GoldenJob{"FourColourNewsprintTenWide",
                  {{planes({0, 25, 50, 75, 100, 125, 150, 175, 200, 225}, {255, 235, 215, 195, 175, 155, 135, 115, 95, 75},
                           Bytes(10, 128))},
                   10, 10, 2, kFourColour, kNewsprint},
                  "9B 50 00 04 00 01 07 00 {00*199 71 C0 00*199} {00*199 38 C0 00*199}"
                  " 9B 57 00 00 9B 50 00 04 00 01 0A 00 {00*199 07 00*200} {00*199 08 C0 00*199}"
                  " 9B 57 00 00 9B 50 00 04 00 01 09 00 {00*199 EE 00*200} {00*199 F1 80 00*199}"
                  " 9B 57 00 00 9B 50 00 04 00 01 28 00 {00*400} {00*400} 04"}),
    [](const testing::TestParamInfo<GoldenJob>& p) { return std::string(p.param.name); });

TEST(OrvanePaper, TheA4LineCentresOnItsWholeBytesAndSendsTheOddWordToo) {
  // 2362 dots: 295 whole page bytes, so nine dots (two image bytes) stand at byte 146, and the
  // block is 148 words, one byte more than the page.
  OrvaneCard pc;
  pc.rig.describe_for(9, 1, 9, 1, kBlack, kDiffusion);
  pc.rig.b().paper_sizes().set_selection(3);
  ASSERT_EQ(pc.rig.call(DriverFunction::SelectPaper), 1);
  ASSERT_TRUE(pc.rig.run_job({planes(Bytes(9, 0), Bytes(9, 0), Bytes(9, 0))}));
  EXPECT_EQ(first_difference(pc.card.stream, bytes_of("9B 50 00 04 00 01 20 00  00*146 FF 80 00*148  04")), "");
}

TEST(OrvaneDiffusion, CarriesRunOnIntoTheNextJob) {
  // Grey 127 (ink 128) twice: the second job starts on the carries the first one left.
  OrvaneCard pc;
  const OrvaneCard::Job job{std::vector<Bytes>(2, planes(Bytes(4, 128), Bytes(4, 128), Bytes(4, 128))), 4, 4, 2,
                            kBlack, kDiffusion};
  ASSERT_TRUE(pc.print(job));
  EXPECT_EQ(first_difference(pc.card.stream, stream("9B 50 00 04 00 01 20 00 {00*400} {00*199 20 00*200} 04")), "");
  pc.card.stream.clear();
  ASSERT_TRUE(pc.print(job));
  EXPECT_EQ(first_difference(pc.card.stream, stream("9B 50 00 04 00 01 20 00 {00*199 60 00*200} {00*199 10 00*200} 04")),
            "");
}

TEST(OrvaneDescribe, PublishesItsGroupsTextsAndDefaultPage) {
  OrvaneCard pc;
  driver::DriverBlock b = pc.rig.b();
  b.set_pass_count(7);
  b.set_x_position(11);
  b.set_y_position(12);
  b.device_setting().set(5, 13, 1, 20);
  ASSERT_EQ(pc.rig.call(DriverFunction::Describe), 1);
  b = pc.rig.b();
  EXPECT_EQ(pc.rig.pc.console(), "initialize printer\n\r");
  EXPECT_TRUE(pc.card.stream.empty()) << "Describe sends nothing to the card";

  struct List {
    const char* name;
    driver::OptionList list;
    int kind, selection;
    std::vector<std::string> texts;
  };
  for (const List& l : {
           List{"dither", b.dither_options(), 1, 0, {"Newsprint dither.", "Diffusion dither."}},
           List{"color", b.color_options(), 0x1D, 1, {"Black output.", "3 color output.", "4 color output."}},
           List{"status", b.status_messages(), 2, 0, {"Yellow pass.", "Magenta pass.", "Cyan pass.", "Black pass."}},
           List{"paper",
                b.paper_sizes(),
                0x3D,
                1,
                {"A size  8.5x11 inches.", "B size  11x17 inches.", "A3 size  297x420 mm.", "A4 size  210x297 mm."}},
       }) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(l.list.kind(), l.kind);
    EXPECT_EQ(l.list.selection(), l.selection);
    EXPECT_EQ(l.list.count(), l.texts.size());
    EXPECT_EQ(list_texts(pc.rig, l.list), l.texts);
  }
  struct Setting {
    const char* name;
    driver::NumericSetting setting;
    int kind, value, minimum, maximum;
  };
  for (const Setting& s : {Setting{"black_level", b.black_level(), 4, 50, 0, 100},
                           Setting{"contrast", b.contrast(), 1, 0, 0, 99},
                           Setting{"brightness", b.brightness(), 1, 0, 0, 99}}) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.setting.kind(), s.kind);
    EXPECT_EQ(s.setting.value(), s.value);
    EXPECT_EQ(s.setting.minimum(), s.minimum);
    EXPECT_EQ(s.setting.maximum(), s.maximum);
  }
  // Paper entry 1: 3200 dots over 2726/256 inch across, 4440 over 3789/256 down.
  EXPECT_EQ(b.x_resolution(), 301);
  EXPECT_EQ(b.y_resolution(), 300);
  EXPECT_EQ(b.page_width(), 3200);
  EXPECT_EQ(b.page_height(), 4440);
  EXPECT_EQ(b.pass_count(), 7);
  EXPECT_EQ(b.x_position(), 11);
  EXPECT_EQ(b.y_position(), 12);
  EXPECT_EQ(b.device_setting().kind(), 5);
  EXPECT_EQ(b.device_setting().value(), 13);
  EXPECT_EQ(b.device_setting().maximum(), 20);
}

TEST(OrvaneDescribe, SecondDescribePutsTheDefaultsBack) {
  OrvaneCard pc;
  ASSERT_EQ(pc.rig.call(DriverFunction::Describe), 1);
  pc.rig.b().paper_sizes().set_selection(3);
  ASSERT_EQ(pc.rig.call(DriverFunction::SelectPaper), 1);
  pc.rig.b().color_options().set_selection(2);
  ASSERT_EQ(pc.rig.call(DriverFunction::Describe), 1);
  EXPECT_EQ(pc.rig.b().paper_sizes().selection(), 1);
  EXPECT_EQ(pc.rig.b().color_options().selection(), 1);
  EXPECT_EQ(pc.rig.b().page_width(), 3200);
  // A selection outside the table: the message, 0, and the page of entry 1 kept.
  pc.rig.pc.clear();
  pc.rig.b().paper_sizes().set_selection(4);
  EXPECT_EQ(pc.rig.call(DriverFunction::SelectPaper), 0);
  EXPECT_EQ(pc.rig.pc.console(), "\nThat size not available\n");
  EXPECT_EQ(pc.rig.b().page_width(), 3200);
  EXPECT_EQ(pc.rig.b().page_height(), 4440);
}

struct ConfigCase {
  const char* name;
  const char* file;  // nullptr: no file
  std::size_t file_bytes;
  std::uint16_t printer;
  const char* console;
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class OrvaneConfig : public testing::TestWithParam<ConfigCase> {};

TEST_P(OrvaneConfig, EveryCallOfAJobNamesThePrinterOfTheRecord) {
  const ConfigCase& c = GetParam();
  OrvaneCard pc(c.file ? std::optional<std::string>(std::string(c.file, c.file_bytes)) : std::nullopt);
  ASSERT_EQ(pc.rig.call(DriverFunction::Describe), 1);
  EXPECT_EQ(pc.rig.pc.console(), std::string("initialize printer\n\r") + c.console);
  ASSERT_TRUE(pc.print({{planes({0}, {0}, {0})}, 1, 1, 1, kBlack, kDiffusion}));
  ASSERT_EQ(pc.card.printers.size(), 10u) << "eight header bytes, one block, the end byte";
  EXPECT_EQ(pc.card.printers, std::vector<std::uint16_t>(10, c.printer));
}

INSTANTIATE_TEST_SUITE_P(
    Records, OrvaneConfig,
    testing::Values(ConfigCase{"Printer2", "\x02\xA8\x02", 3, 2, ""},
                    // Only the first byte counts, whatever it holds, zero-extended into DX.
                    ConfigCase{"FirstByteAbove3", "\xC5\x00\x03", 3, 0xC5, ""},
                    ConfigCase{"EmptyFileIsPrinter0", "", 0, 0, ""},
                    ConfigCase{"NoFile", nullptr, 0, 0, "ERROR opening ORVTMP.DAT.\n\r"}),
    [](const testing::TestParamInfo<ConfigCase>& p) { return std::string(p.param.name); });

TEST(OrvaneConfigFile, IsReadAgainAtEveryDescribe) {
  OrvaneCard pc(config_record(2));
  ASSERT_EQ(pc.rig.call(DriverFunction::Describe), 1);
  pc.tree.file("orvane/orvtmp.dat", config_record(3));
  ASSERT_TRUE(pc.print({{planes({0}, {0}, {0})}, 1, 1, 1, kBlack, kDiffusion}));
  EXPECT_EQ(pc.card.printers, std::vector<std::uint16_t>(10, 3));
  // Gone: printer 0 again rather than the number read before.
  std::filesystem::remove(pc.tree.root() / "orvane" / "orvtmp.dat");
  pc.card.printers.clear();
  ASSERT_TRUE(pc.print({{planes({0}, {0}, {0})}, 1, 1, 1, kBlack, kDiffusion}));
  ASSERT_FALSE(pc.card.printers.empty());
  EXPECT_EQ(pc.card.printers, std::vector<std::uint16_t>(pc.card.printers.size(), 0));
}

TEST(OrvaneEndJob, AfterAnAbandonedLineStillSendsTheEndByte) {
  // Esc while a byte is refused: the header stops at that byte, EndJob sends 04 all the same.
  OrvaneCard pc;
  pc.rig.describe_for(2, 1, 2, 1, kFourColour, kNewsprint);
  ASSERT_EQ(pc.rig.call(DriverFunction::BeginJob), 1);
  EXPECT_EQ(pc.rig.b().pass_count(), 4);
  pc.card.byte_answers = {0x10, 0x10, 0x01};
  pc.rig.pc.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ(pc.rig.call(DriverFunction::NextPass), 0);
  EXPECT_EQ(pc.rig.call(DriverFunction::EndJob), 1);
  EXPECT_EQ(first_difference(pc.card.stream, bytes_of("9B 50 04")), "");
  EXPECT_EQ(pc.rig.pc.console(), "\x1B") << "Esc read with its echo at the first refusal, and no bell";
}

}  // namespace
