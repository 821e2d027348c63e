// orvport installed into a machine with the card where its record says: what installation
// writes, the records it refuses, and interrupt 0x17 as the card's printer: bytes, blocks split at
// the end of a DMA block, the card's interrupt through the controllers, the bounded waits, and
// calls for other printers passed on untouched.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/cards/card_settings.h"
#include "tests/platform/dos_test_drive.h"
#include "tools/orvport/orvport.h"

namespace {

using platform::CaptureSink;
using platform::Machine;
using platform::PortWrite;
using platform::Regs;
using platform::cards::CardConfig;
using tools::orvport::card_board;
using tools::orvport::find_config;

// Installs orvport into an emulated machine and checks interrupt 0x17 by the registers it returns,
// the ordered port writes and the bytes the card received. OrvportPc builds drive, card and
// machine from a record, and its install() has to run before call() can reach orvport. The Orvport
// fixture does that and clears the trace, so its tests see their own writes alone. Blocks are
// started with function 3 and waited for with function 4, after which the DMA registers and
// received data are compared.
constexpr std::uint16_t kBase = 0x2A8;

// The record the dialogue writes for these answers; settings it refuses get all-zero records.
constexpr auto record = platform::cards::dialogue_record;

// A smaller bytes value gives a record cut short; one above kSize would read past the end.
std::string as_file(const CardConfig& c, std::size_t bytes = CardConfig::kSize) {
  return std::string(reinterpret_cast<const char*>(c.bytes().data()), bytes);
}

// A machine whose drive C: holds `file` as the card's record (none when nullopt), with the card
// attached where the record says when it can be.
struct OrvportPc {
  explicit OrvportPc(const std::optional<std::string>& file) {
    // The file must be in place before the board is built, because find_config reads the drive.
    // The mixed case of the name shows that the lookup does not depend on it. Without a file the
    // folder still exists, so the record alone is missing.
    if (file) tree.file("ORVANE/orvtmp.DAT", *file);
    tree.dir("ORVANE");
    machine.emplace(card_board(tree.root().string(), find_config(tree.root().string()), &received));
    // Tracing starts once the machine is built, so the list begins with what orvport itself does.
    machine->io.trace = &writes;
  }
  explicit OrvportPc(const CardConfig& c) : OrvportPc(as_file(c)) {}

  tools::orvport::Installation install() { return tools::orvport::install(*machine); }
  // DX defaults to 1, the printer number in the records used here, so a plain call goes to orvport
  // and not to the previous handler.
  Regs call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 1) {
    Regs r;
    r.ax = static_cast<std::uint16_t>(function << 8 | al);
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    machine->int86(0x17, r);
    return r;
  }
  // Needs a record that let the card be attached; there is nothing to dereference otherwise.
  platform::cards::InterfaceCard& card() { return *machine->interface_card(); }
  // The writes to `port` since the trace was last cleared.
  std::vector<std::uint8_t> written_to(std::uint16_t port) const {
    std::vector<std::uint8_t> v;
    for (const PortWrite& w : writes)
      if (w.port == port) v.push_back(w.value);
    return v;
  }

  dos_test::TempTree tree{"orvport"};
  CaptureSink received;
  std::vector<PortWrite> writes;
  // Declared last so that it is destroyed first: the machine holds pointers to received and
  // writes, which must outlive it. For the same reason an OrvportPc must not be copied or moved.
  std::optional<Machine> machine;
};

TEST(OrvportInstall, HooksItsVectorsUnmasksTheCardAndInitialisesIt) {
  OrvportPc pc(record(1, kBase, 10, 5));
  const platform::FarPtr bios = pc.machine->interrupts.vector(0x17);
  const auto installed = pc.install();
  EXPECT_TRUE(installed.resident);
  EXPECT_EQ(installed.console, "");
  EXPECT_EQ(pc.machine->dos.resident->bytes, tools::orvport::kResidentBytes);
  EXPECT_NE(pc.machine->interrupts.vector(0x17), bios);
  EXPECT_EQ(pc.machine->interrupts.native_name(pc.machine->interrupts.vector(0x72)), "orvport card interrupt");
  const std::vector<PortWrite> expected{{0xA1, 0xFB}, {kBase + 2, 0x00}, {kBase + 2, 0x14}, {kBase + 1, 0x1C}};
  EXPECT_EQ(pc.writes, expected);
}

struct Refusal {
  const char* name;
  // nullopt stands for no file at all, which differs from an empty string, a file of zero bytes
  // that is refused as too short.
  std::optional<std::string> file;
  const char* message;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class OrvportRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(OrvportRefuses, SaysWhyAndProgramsNoPort) {
  OrvportPc pc(GetParam().file);
  // Taken before installation, to prove afterwards that a refusal leaves interrupt 0x17 with its
  // old handler.
  const platform::FarPtr bios = pc.machine->interrupts.vector(0x17);
  const auto installed = pc.install();
  EXPECT_FALSE(installed.resident);
  EXPECT_EQ(installed.console, GetParam().message);
  EXPECT_TRUE(pc.writes.empty()) << "ports programmed: " << pc.writes.size();
  EXPECT_EQ(pc.machine->interrupts.vector(0x17), bios);
}

// Works on its own copy, so kGood stays intact for the other cases.
CardConfig with(CardConfig c, std::size_t offset, std::uint8_t value) {
  c.bytes()[offset] = value;
  return c;
}

const CardConfig kGood = record(1, kBase, 10, 5);
constexpr const char* kNotACard = "ERROR...file orvtmp.dat holds settings no card has. aborting\n\r";

// The cases aim at one rule each: 0x400 is a multiple of four just above 3FC, while 0x2A9 is in
// range but not a multiple of four. The interrupt record case keeps setting 10 but spoils its
// vector address, which should be 0x72 * 4 = 0x1C8, so the two no longer agree.
INSTANTIATE_TEST_SUITE_P(
    BadRecords, OrvportRefuses,
    testing::Values(
        Refusal{"missing", std::nullopt, "ERROR...can not open file orvtmp.dat. aborting\n\r"},
        Refusal{"shorter_than_42_bytes", as_file(kGood, 41), "ERROR...file orvtmp.dat is too short. aborting\n\r"},
        Refusal{"empty", std::string(), "ERROR...file orvtmp.dat is too short. aborting\n\r"},
        Refusal{"base_above_3FC", as_file(record(1, 0x400, 10, 5)), kNotACard},
        Refusal{"base_with_low_bits", as_file(record(1, 0x2A9, 10, 5)), kNotACard},
        Refusal{"ports_not_after_the_base", as_file(with(kGood, CardConfig::Offset::port_aux, 0x00)), kNotACard},
        Refusal{"interrupt_6", as_file(record(1, kBase, 6, 5)), kNotACard},
        Refusal{"dma_channel_2", as_file(record(1, kBase, 10, 2)), kNotACard},
        Refusal{"interrupt_record_of_another_line",
                as_file(with(kGood, CardConfig::Offset::irq_record + platform::cards::IrqRecord::Offset::vector_address, 0x08)),
                kNotACard},
        Refusal{"printer_number_4", as_file(with(kGood, CardConfig::Offset::printer_number, 4)), kNotACard}),
    [](const testing::TestParamInfo<Refusal>& r) { return std::string(r.param.name); });

TEST(OrvportInstall, ReadyStatusByteIsNotLookedAt) {
  OrvportPc pc(as_file(with(kGood, CardConfig::Offset::ready_status, 0x00)));
  EXPECT_TRUE(pc.install().resident);
}

class Orvport : public testing::Test {
 protected:
  // Derived fixtures choose another line or channel through these defaults. EXPECT is used because
  // ASSERT returns from the function, which a constructor does not allow.
  explicit Orvport(std::uint8_t irq = 10, std::uint8_t dma = 5) : pc(record(1, kBase, irq, dma)) {
    EXPECT_TRUE(pc.install().resident);
    pc.writes.clear();
  }
  OrvportPc pc;
};

TEST_F(Orvport, PrintByteWaitsForReadyAndReturns10WithTheByte) {
  pc.card().not_ready_for(5);
  const Regs r = pc.call(0, 'A');
  // AH is the status 0x10 and AL still holds the byte, 0x41 for 'A'.
  EXPECT_EQ(r.ax, 0x1041);
  EXPECT_EQ(pc.writes, (std::vector<PortWrite>{{kBase + 1, 0x1C}, {kBase + 0, 'A'}}));
  pc.card().flush();
  EXPECT_EQ(pc.received.bytes, std::vector<std::uint8_t>{'A'});
}

TEST_F(Orvport, StatusAndInitialiseReportTheCardStatus) {
  // The same formula as for busy below: (0xDF & 0xF8) ^ 0x48 = 0xD8 ^ 0x48 = 0x90.
  EXPECT_EQ(pc.call(2, 0x55).ax, 0x9055) << "0xDF reads as 0x90";
  pc.card().script_status(0x5F, 1);
  EXPECT_EQ(pc.call(2).ah(), 0x10) << "busy: (0x5F & 0xF8) ^ 0x48";
  EXPECT_EQ(pc.call(1, 0x33).ax, 0x9033);
  // Both values come from function 1, which shows that function 2 reads the status without
  // touching the control port.
  EXPECT_EQ(pc.written_to(kBase + 1), (std::vector<std::uint8_t>{0x20, 0x00}));
}

TEST_F(Orvport, CardCommandsAndTheFunctionsAbove9) {
  for (std::uint8_t f : {6, 8, 9}) EXPECT_EQ(pc.call(f, 0x11).ax, f << 8 | 0x11);
  EXPECT_EQ(pc.call(7, 0x11).ax, 0x0711) << "no block running: no wait";
  // The commands appear in call order, 6, 8, 9 and then 7, so 0x24 comes last.
  EXPECT_EQ(pc.written_to(kBase + 3), (std::vector<std::uint8_t>{0x28, 0x22, 0x21, 0x24}));
  pc.writes.clear();
  // Steps of 49 give 10, 59, 108, 157, 206 and 255, which includes both ends of the range.
  for (int f = 10; f < 256; f += 49) {
    const Regs r = pc.call(static_cast<std::uint8_t>(f), 0x77, 0x1234, 0x5678);
    EXPECT_EQ(r.ax, f << 8 | 0x77);
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.cx, 0x5678);
  }
  EXPECT_TRUE(pc.writes.empty());
}

TEST_F(Orvport, ACardThatStaysBusyTimesOutWithoutWritingAnything) {
  // 300 * 65536 is about 19.7 million, meant to outlast the bounded wait. It is set again before
  // the second call because the first wait uses part of it up.
  pc.card().not_ready_for(300u * 0x10000u);
  EXPECT_EQ(pc.call(0, 'A').ax, 0x0141) << "function 0";
  pc.card().not_ready_for(300u * 0x10000u);
  // Function 8 comes back with AH 0x09, where function 0 gives 0x01.
  EXPECT_EQ(pc.call(8, 'A').ax, 0x0941) << "function 8";
  EXPECT_TRUE(pc.writes.empty());
}

// Fills the memory a block reads with a counting pattern and returns what the card must get.
std::vector<std::uint8_t> pattern(Machine& m, std::uint32_t at, std::uint32_t bytes) {
  std::vector<std::uint8_t> v(bytes);
  // Steps of 7 run through all 256 byte values, and i >> 8 shifts each 256-byte stretch by one, so
  // within 64 KiB no two stretches are alike and a misplaced one shows.
  for (std::uint32_t i = 0; i < bytes; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  for (std::uint32_t i = 0; i < bytes; ++i) m.memory.write8(at + i, v[i]);
  return v;
}

TEST_F(Orvport, BlockCrossingA128KiBBoundaryGoesInTwoPartsTheSecondFromTheInterrupt) {
  // Page 2, word 0x8000: physical 0x30000. 0x9000 words: 0x8000 to the end of the block at
  // 0x20000, then 0x1000 from address 0 of page 4.
  const auto expected = pattern(*pc.machine, 0x30000, 0x12000);
  const Regs r = pc.call(3, 0x02, 0x8000, 0x9000);
  EXPECT_EQ(r.ax, 0x0302);
  EXPECT_EQ(pc.call(4).ax, 0x0400) << "the block ended";
  // Registers take the low byte first: word address 0x8000 goes out as 00 80, and the first count
  // is 0x8000 - 1 = 0x7FFF, sent as FF 7F. The page steps from 2 to 4 because a word channel's
  // block covers two 64 KiB pages.
  EXPECT_EQ(pc.written_to(0xC4), (std::vector<std::uint8_t>{0x00, 0x80, 0x00, 0x00}));  // address
  EXPECT_EQ(pc.written_to(0xC6), (std::vector<std::uint8_t>{0xFF, 0x7F, 0xFF, 0x0F}));  // units - 1
  EXPECT_EQ(pc.written_to(0x8B), (std::vector<std::uint8_t>{0x02, 0x04}));              // page
  EXPECT_EQ(pc.card().blocks_received, 2u);
  EXPECT_EQ(pc.received.bytes, expected);
}

TEST_F(Orvport, CountZeroIs65536WordsInOnePart) {
  const auto expected = pattern(*pc.machine, 0x40000, 0x20000);
  // Word 0 of page 4 starts a 128 KiB block, so 65536 words fill it exactly and no split is
  // needed. The count register gets 0 - 1, which wraps to 0xFFFF.
  pc.call(3, 0x04, 0x0000, 0x0000);
  EXPECT_EQ(pc.call(4).ax, 0x0400);
  EXPECT_EQ(pc.written_to(0xC6), (std::vector<std::uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(pc.card().blocks_received, 1u);
  EXPECT_EQ(pc.received.bytes, expected);
}

struct EndOfInterruptCase {
  std::uint8_t irq;
  std::vector<PortWrite> ends;
};

void PrintTo(const EndOfInterruptCase& c, std::ostream* out) { *out << "irq " << int(c.irq); }

class OrvportInterrupt : public testing::TestWithParam<EndOfInterruptCase> {};

TEST_P(OrvportInterrupt, EndsEveryInterruptAtTheControllersItCameThrough) {
  OrvportPc pc(record(1, kBase, GetParam().irq, 5));
  ASSERT_TRUE(pc.install().resident);
  pattern(*pc.machine, 0x30000, 0x20);
  pc.writes.clear();
  pc.call(3, 0x02, 0x8000, 0x10);
  // Function 4 returns once the block has ended, so the card's interrupt has been handled before
  // the trace is examined.
  EXPECT_EQ(pc.call(4).ax, 0x0400);
  std::vector<PortWrite> ends;
  for (const PortWrite& w : pc.writes)
    if (w.port == 0x20 || w.port == 0xA0) ends.push_back(w);
  EXPECT_EQ(ends, GetParam().ends);
  // A line left in service would hold back later interrupts of the same or lower priority, so both
  // controllers must end with none.
  EXPECT_EQ(pc.machine->pics.first().in_service() | pc.machine->pics.second().in_service(), 0);
}

INSTANTIATE_TEST_SUITE_P(FirstAndSecondController, OrvportInterrupt,
                         testing::Values(EndOfInterruptCase{5, {{0x20, 0x20}}},
                                         EndOfInterruptCase{10, {{0x20, 0x20}, {0xA0, 0x20}}},
                                         EndOfInterruptCase{15, {{0x20, 0x20}, {0xA0, 0x20}}}));

TEST_F(Orvport, WaitsForABlockThatNeverEndsAreBounded) {
  pc.card().block_end = platform::cards::BlockEnd::never_starts;
  // Function 3 merely starts the block and reports success; that nothing moves is noticed by the
  // functions that wait.
  EXPECT_EQ(pc.call(3, 0x02, 0x8000, 0x10).ax, 0x0302);
  EXPECT_EQ(pc.call(4, 0x66).ax, 0x0166) << "function 4 times out";
  EXPECT_EQ(pc.call(7, 0x66).ax, 0x0166) << "function 7 times out";
  EXPECT_TRUE(pc.written_to(kBase + 3) == std::vector<std::uint8_t>{0x10}) << "no 0x24 after a wait that timed out";
  pc.card().hold_aux(300u * 0x10000u);
  EXPECT_EQ(pc.call(5, 0x66).ax, 0x0166) << "function 5 times out";
  EXPECT_EQ(pc.written_to(kBase + 1).back(), 0x1C) << "the control is idle again";
}

TEST_F(Orvport, Function5WaitsForTheAuxiliaryBit) {
  pc.card().hold_aux(40);
  EXPECT_EQ(pc.call(5, 0x66).ax, 0x0566);
  // 0x3C is the idle control 0x1C with bit 0x20 added during the wait; the second write takes that
  // bit away again.
  EXPECT_EQ(pc.written_to(kBase + 1), (std::vector<std::uint8_t>{0x3C, 0x1C}));
}

TEST(OrvportChain, CallsForAnotherPrinterReachThePreviousHandlerUntouched) {
  OrvportPc pc(record(1, kBase, 10, 5));
  std::vector<Regs> seen;
  // Set before installation, so that orvport finds this handler as the previous one and passes
  // calls on to it.
  pc.machine->interrupts.set_vector(0x17, pc.machine->interrupts.install_native(
                                              [&](Regs& r) {
                                                seen.push_back(r);
                                                r.set_ah(0x90);
                                              },
                                              "previous printer handler"));
  ASSERT_TRUE(pc.install().resident);
  pc.writes.clear();
  Regs r;
  r.ax = 0x0041;
  r.bx = 0x1111;
  r.cx = 0x2222;
  r.dx = 0x3300;  // printer 0, DH not looked at
  r.si = 0x4444;
  r.di = 0x5555;
  r.ds = 0x6666;
  r.es = 0x7777;
  // Kept because the handler changes AH in r, which would spoil the comparison with what was sent.
  const Regs sent = r;
  pc.machine->int86(0x17, r);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ax, sent.ax);
  EXPECT_EQ(seen[0].bx, sent.bx);
  EXPECT_EQ(seen[0].cx, sent.cx);
  EXPECT_EQ(seen[0].dx, sent.dx);
  EXPECT_EQ(seen[0].si, sent.si);
  EXPECT_EQ(seen[0].di, sent.di);
  EXPECT_EQ(seen[0].ds, sent.ds);
  EXPECT_EQ(seen[0].es, sent.es);
  EXPECT_EQ(r.ah(), 0x90) << "the previous handler's answer comes back";
  EXPECT_TRUE(pc.writes.empty()) << "the card is not touched";
  // Printer 1, with DH set, is orvport's.
  r.ax = 0x0200;
  r.dx = 0xFF01;
  pc.machine->int86(0x17, r);
  // The status 0x90 equals the previous handler's answer, so the unchanged count is what proves
  // that orvport served this call.
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(r.ah(), 0x90);
}

class OrvportByteChannel : public Orvport {
 protected:
  // Interrupt 5 is on the first controller and DMA channel 1 moves bytes, in contrast to the
  // default word channel 5.
  OrvportByteChannel() : Orvport(5, 1) {}
};

TEST_F(OrvportByteChannel, ServesTheSameBlockInBytesSplitAtEvery64KiBPage) {
  // Word 0x7FF8 of page 2: physical 0x2FFF0, 16 bytes to the end of its 64 KiB page and 16 after.
  const auto expected = pattern(*pc.machine, 0x2FFF0, 32);
  // The caller still counts in words: offset 0x7FF8 becomes byte address 0xFFF0 and 16 words
  // become 32 bytes. Only 16 of them fit before the page ends, so each part has count 16 - 1 =
  // 0x0F and the second starts at 0 in page 3.
  pc.call(3, 0x02, 0x7FF8, 16);
  EXPECT_EQ(pc.call(4).ax, 0x0400);
  EXPECT_EQ(pc.written_to(0x02), (std::vector<std::uint8_t>{0xF0, 0xFF, 0x00, 0x00}));  // byte addresses
  EXPECT_EQ(pc.written_to(0x03), (std::vector<std::uint8_t>{0x0F, 0x00, 0x0F, 0x00}));  // bytes - 1
  EXPECT_EQ(pc.written_to(0x83), (std::vector<std::uint8_t>{0x02, 0x03}));              // 64 KiB pages
  EXPECT_EQ(pc.received.bytes, expected);
}

}  // namespace
