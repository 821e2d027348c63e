// drv_orvane against a stand-in for the resident card driver: what it publishes, the page headers
// and blocks of every colour mode, the configuration file, refused bytes and blocks, Esc, and the
// newsprint walk across an enlarged line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "driver_core/channels/card_channel.h"
#include "drivers/separation/orvane/hooks.h"
#include "tests/drivers/orvane/card_bios_double.h"
#include "tests/drivers/separation/separation_rig.h"
#include "tests/platform/dos_test_drive.h"

namespace {

using driver::DriverFunction;
using orvane_test::Bytes;
using orvane_test::CardBiosDouble;
using separation_test::Rig;
using separation_test::uniform_line;

using namespace orvane_test;

class Orvane : public testing::Test {
 protected:
  explicit Orvane(bool with_config = true) {
    if (with_config) tree.file("orvane/orvtmp.dat", config_record(1));
    rig.pc.machine.dos.map_drive(platform::Dos::kDriveC, tree.root().string());
  }

  // A job of `lines` copies of `line`; false at the first call that returned 0.
  bool print(const Bytes& line, int lines, int source_width, int output_width, int output_height, int color,
             int dither) {
    rig.describe_for(source_width, lines, output_width, output_height, color, dither);
    return rig.run_job(std::vector<Bytes>(static_cast<std::size_t>(lines), line));
  }

  dos_test::TempTree tree{"orvane_driver"};
  Rig rig{drv_orvane_image()};
  CardBiosDouble card{rig.pc.machine};
};

// The transcript of a job: its page headers, pass ends and blocks.
std::string header(const char* length, const char* flags) {
  return std::string("9B 50 00 04 00 ") + length + " " + flags + " 00";
}
std::string blocks(int count, int bytes) {
  std::string s;
  for (int i = 0; i < count; ++i) s += " [" + std::to_string(bytes) + "]";
  return s;
}

struct ColourCase {
  const char* name;
  int color;
  std::vector<const char*> flags;  // one page header per pass
};

void PrintTo(const ColourCase& c, std::ostream* out) { *out << c.name; }

class OrvaneColourModes : public Orvane, public testing::WithParamInterface<ColourCase> {};

TEST_P(OrvaneColourModes, OpensEveryPassWithItsHeaderAndSendsEveryLineAsAPageWideBlock) {
  // 4 source lines doubled to 8 raster lines, on paper entry 1 (200-word blocks).
  ASSERT_TRUE(print(uniform_line(100, 0, 0, 0), 4, 100, 200, 8, GetParam().color, kDiffusion));
  std::string expected;
  for (std::size_t pass = 0; pass < GetParam().flags.size(); ++pass) {
    if (pass > 0) expected += " 9B 57 00 00 ";
    expected += header("01", GetParam().flags[pass]) + blocks(8, 400);
  }
  expected += " 04";
  EXPECT_EQ(card.transcript, expected);
  EXPECT_EQ(card.printers, std::vector<std::uint16_t>(card.printers.size(), 1)) << "DX is the configured printer";
}

INSTANTIATE_TEST_SUITE_P(
    AllThree, OrvaneColourModes,
    testing::Values(ColourCase{"black", kBlack, {"20"}}, ColourCase{"three_colours", kThreeColour, {"07", "0A", "29"}},
                    ColourCase{"four_colours", kFourColour, {"07", "0A", "09", "28"}}),
    [](const testing::TestParamInfo<ColourCase>& c) { return std::string(c.param.name); });

TEST_F(Orvane, CentresThePictureInTheBlockAndLeavesTheRestZero) {
  // 2400 dots on the 3200-dot page: 300 image bytes after 50 zero bytes, then 50 more zeros.
  ASSERT_TRUE(print(uniform_line(1200, 0, 0, 0), 1, 1200, 2400, 1, kThreeColour, kDiffusion));
  ASSERT_EQ(card.blocks.size(), 3u);
  for (const Bytes& block : card.blocks) {
    ASSERT_EQ(block.size(), 400u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 50), Bytes(50, 0x00));
    EXPECT_EQ(Bytes(block.begin() + 50, block.begin() + 350), Bytes(300, 0xFF));
    EXPECT_EQ(Bytes(block.begin() + 350, block.end()), Bytes(50, 0x00));
  }
}

TEST_F(Orvane, LengthByteCountsWholeInchesOfRasterLinesPlusOne) {
  EXPECT_EQ(orvane::length_byte(0), 1);
  EXPECT_EQ(orvane::length_byte(299), 1);
  EXPECT_EQ(orvane::length_byte(300), 2);
  EXPECT_EQ(orvane::length_byte(3000), 11);
  // Through a job: one source line stretched to 3000 raster lines.
  ASSERT_TRUE(print(uniform_line(8, 255, 255, 255), 1, 8, 8, 3000, kBlack, kDiffusion));
  EXPECT_EQ(card.transcript.substr(0, 23), header("0B", "20"));
  EXPECT_EQ(card.blocks.size(), 3000u);
}

struct PaperCase {
  int entry;
  int x_resolution, y_resolution, width, height, block_bytes;
};

void PrintTo(const PaperCase& c, std::ostream* out) { *out << "paper entry " << c.entry; }

class OrvanePapers : public Orvane, public testing::WithParamInterface<PaperCase> {};

TEST_P(OrvanePapers, SelectPaperSetsTheResolutionPageAndBlockLength) {
  const PaperCase& p = GetParam();
  rig.describe_for(8, 1, 8, 1, kBlack, kDiffusion);
  rig.b().paper_sizes().set_selection(static_cast<std::int8_t>(p.entry));
  ASSERT_EQ(rig.call(DriverFunction::SelectPaper), 1);
  EXPECT_EQ(rig.b().x_resolution(), p.x_resolution);
  EXPECT_EQ(rig.b().y_resolution(), p.y_resolution);
  EXPECT_EQ(rig.b().page_width(), p.width);
  EXPECT_EQ(rig.b().page_height(), p.height);
  ASSERT_TRUE(rig.run_job({uniform_line(8, 0, 0, 0)}));
  ASSERT_EQ(card.blocks.size(), 1u);
  EXPECT_EQ(card.blocks[0].size(), static_cast<std::size_t>(p.block_bytes));
}

INSTANTIATE_TEST_SUITE_P(EveryEntry, OrvanePapers,
                         testing::Values(PaperCase{0, 300, 300, 2432, 2640, 304}, PaperCase{1, 301, 300, 3200, 4440, 400},
                                         PaperCase{2, 300, 300, 3392, 4333, 424},
                                         PaperCase{3, 300, 300, 2362, 2850, 296}));

TEST_F(Orvane, DescribeDefaultsToPaperEntryOne) {
  rig.call(DriverFunction::Describe);
  EXPECT_EQ(rig.b().paper_sizes().selection(), 1);
  EXPECT_EQ(rig.b().page_width(), 3200);
  EXPECT_EQ(rig.b().x_resolution(), 301);
  EXPECT_EQ(rig.pc.console(), "initialize printer\n\r");
}

class OrvaneWithoutConfig : public Orvane {
 protected:
  OrvaneWithoutConfig() : Orvane(false) {}
};

TEST_F(OrvaneWithoutConfig, SaysSoOnceAndPrintsAsPrinterZero) {
  ASSERT_EQ(rig.call(DriverFunction::Describe), 1);
  EXPECT_EQ(rig.pc.console(), "initialize printer\n\rERROR opening ORVTMP.DAT.\n\r");
  ASSERT_TRUE(print(uniform_line(8, 0, 0, 0), 1, 8, 8, 1, kBlack, kDiffusion));
  EXPECT_FALSE(card.printers.empty());
  EXPECT_EQ(card.printers, std::vector<std::uint16_t>(card.printers.size(), 0));
}

TEST_F(Orvane, RefusedByteRingsTheBellAtEveryAttemptUntilTaken) {
  card.byte_answers = {0x01, 0x01, 0x01};
  ASSERT_TRUE(print(uniform_line(8, 0, 0, 0), 1, 8, 8, 1, kBlack, kDiffusion));
  EXPECT_EQ(rig.pc.console(), "\a\a\a");
  EXPECT_EQ(card.transcript.substr(0, 23), header("01", "20")) << "the refused byte is sent again, not lost";
}

TEST_F(Orvane, BlockThatDidNotStartIsSentAgain) {
  // 0x30 asks again without a bell; a time-out (the card never got ready) rings it, like a
  // refused byte. Either way the line is not lost.
  card.block_answers = {0x30, 0x01, 0x30, 0x01};
  ASSERT_TRUE(print(uniform_line(8, 0, 0, 0), 1, 8, 8, 1, kBlack, kDiffusion));
  EXPECT_EQ(card.block_calls, 5u);
  EXPECT_EQ(card.blocks.size(), 1u);
  EXPECT_EQ(rig.pc.console(), "\a\a");
}

TEST_F(Orvane, EscWaitingWhenABlockIsDueStartsNoBlockAndEndJobStillEnds) {
  rig.describe_for(8, 1, 8, 1, kBlack, kDiffusion);
  ASSERT_EQ(rig.call(DriverFunction::BeginJob), 1);
  ASSERT_EQ(rig.call(DriverFunction::NextPass), 1);
  rig.pc.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ(rig.put_line(uniform_line(8, 0, 0, 0)), 0);
  EXPECT_EQ(card.block_calls, 0u);
  EXPECT_EQ(rig.call(DriverFunction::EndJob), 1);
  EXPECT_EQ(card.transcript, header("01", "20") + " 04");
}

TEST_F(Orvane, EscAfterATimedOutBlockEndsTheLineWithZero) {
  rig.describe_for(8, 1, 8, 1, kBlack, kDiffusion);
  ASSERT_EQ(rig.call(DriverFunction::BeginJob), 1);
  ASSERT_EQ(rig.call(DriverFunction::NextPass), 1);
  // The first attempt times out and the user presses Esc while the bell rings.
  card.block_answers = {0x01};
  bool pressed = false;
  rig.pc.machine.interrupts.set_vector(0x17, rig.pc.machine.interrupts.install_native(
                                                 [&](platform::Regs& r) {
                                                   card.serve(r);
                                                   if (!pressed) rig.pc.machine.keyboard.press(platform::kEsc);
                                                   pressed = true;
                                                 },
                                                 "card double, Esc after the first call"));
  EXPECT_EQ(rig.put_line(uniform_line(8, 0, 0, 0)), 0);
  EXPECT_EQ(card.block_calls, 1u);
  EXPECT_TRUE(card.blocks.empty());
  EXPECT_EQ(std::count(rig.pc.console().begin(), rig.pc.console().end(), '\a'), 1);
}

TEST(OrvaneBlockAddress, IsTheBuffersPhysicalAddressInWords) {
  struct Case {
    std::uint16_t segment, offset;
    std::uint8_t page;
    std::uint16_t word_address;
  };
  for (const Case& c : {Case{0x1000, 0x0000, 0x00, 0x8000}, Case{0x1234, 0x0010, 0x00, 0x91A8},
                        Case{0x1FFF, 0x0010, 0x02, 0x0000},  // the sum carries into the next 128 KiB page
                        Case{0x2000, 0x0100, 0x02, 0x0080}, Case{0x9FFF, 0xFFFE, 0x0A, 0x7FF7}}) {
    const driver::CardBlockAddress a = driver::card_block_address({c.offset, c.segment});
    const std::uint32_t physical = (std::uint32_t{c.segment} << 4) + c.offset;
    EXPECT_EQ(a.page, c.page) << std::hex << c.segment << ":" << c.offset;
    EXPECT_EQ(a.word_address, c.word_address) << std::hex << c.segment << ":" << c.offset;
    EXPECT_EQ((std::uint32_t{a.page} << 16) + (std::uint32_t{a.word_address} << 1), physical);
  }
}

// `width` source values, full ink (light 0) and no ink (light 255) in turn, in all three planes.
Bytes full_and_none(int width) {
  Bytes line;
  for (int plane = 0; plane < 3; ++plane)
    for (int i = 0; i < width; ++i) line.push_back(i % 2 ? 255 : 0);
  return line;
}

TEST_F(Orvane, NewsprintAtDoubleWidthWalksTheColumnBitmap) {
  // Eight source values, full and no ink in turn, doubled across: the first value gives one dot,
  // every other value two, and the last dot of the line stays blank (1001 1001 1001 1000), where
  // the accumulator walk would give 1100 1100 1100 1100.
  ASSERT_TRUE(print(full_and_none(8), 1, 8, 16, 1, kBlack, kNewsprint));
  ASSERT_EQ(card.blocks.size(), 1u);
  const Bytes& block = card.blocks[0];
  EXPECT_EQ(block[199], 0x99);
  EXPECT_EQ(block[200], 0x98);
  EXPECT_EQ(block[198], 0x00);
  EXPECT_EQ(block[201], 0x00);
}

TEST_F(Orvane, NewsprintReducedAcrossFollowsTheAccumulatorWalk) {
  // Sixteen values, full and no ink in turn, halved across: the walk takes every even value (all
  // full), where one value per dot in turn would give 1010 1010.
  ASSERT_TRUE(print(full_and_none(16), 1, 16, 8, 1, kBlack, kNewsprint));
  ASSERT_EQ(card.blocks.size(), 1u);
  EXPECT_EQ(card.blocks[0][199], 0xFF);
}

TEST(OrvaneColumnBitmap, MarksEveryOtherDotAtDoubleWidth) {
  // 4 values to 8 dots: x_step is half of x_limit.
  separation::ColumnBitmap<64> bitmap{};
  bitmap.build<driver::BitOrder::msb_first>(0x2000, 0x4000, 8);
  EXPECT_EQ(bitmap.bits[0], 0x55) << "bits 1, 3, 5, 7";
  EXPECT_EQ(bitmap.bits[1], 0x80) << "the stop mark at bit 8";
  std::uint16_t source[8] = {};
  ASSERT_EQ((bitmap.walk<driver::BitOrder::msb_first>(8, 4, source)), 7);
  EXPECT_EQ(std::vector<std::uint16_t>(source, source + 7), (std::vector<std::uint16_t>{0, 1, 1, 2, 2, 3, 3}));
}

}  // namespace

namespace {

TEST_F(Orvane, WaitsForEachBlockToEndBeforeRenderingTheNextAndStopsWhenOneNeverDoes) {
  // Three raster lines: a wait before the second and the third. The second wait times out.
  card.end_answers = {0x04, 0x01};
  rig.describe_for(8, 1, 8, 3, kBlack, kDiffusion);
  ASSERT_EQ(rig.call(DriverFunction::BeginJob), 1);
  ASSERT_EQ(rig.call(DriverFunction::NextPass), 1);
  EXPECT_EQ(rig.put_line(uniform_line(8, 0, 0, 0)), 0);
  EXPECT_EQ(card.end_waits, 2u);
  EXPECT_EQ(card.blocks.size(), 2u) << "no line rendered over a block that never ended";
  EXPECT_EQ(rig.call(DriverFunction::EndJob), 1);
}

}  // namespace
