/*
 * Runs one set of tests over six separation printers whose framing differs, with a table row
 * describing each device. Stream turns dots into that device's bytes, the fixture builds the
 * matching printer, and the tests compare the printed page, warnings and error offsets with what
 * was sent. Expected offsets are taken from the stream's size while it is being built, so a test
 * has to read the size before it adds the offending piece. Tests at the end use literal streams
 * for the counted device, the page start codes and the pass count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;
using Bytes = std::vector<std::uint8_t>;

// Each separation printer's framing as its command set gives it.
struct Device {
  const char* module;
  const char* page_start;
  const char* pass_switch;
  const char* line_header;
  const char* line_end;
  const char* page_end;
  int line_bytes;   // data bytes of every line; 0 where the line is counted (two bytes, low first)
  bool lsb_first;   // dot 0 of a byte in bit 0
  int page_width;   // the paper the driver describes
  int paper_width;  // the paper the printer prints on
};

// The order of the rows matters: the fixed-length suite skips the first row, the counted device,
// and SeparationPasses takes row 2 by index. In the last row the line is wider than the driver's
// page: 216 bytes are 1728 dots against 1600. The 00 D8 in its header is that same 216, high byte
// first, so line_bytes is not 0 there.
const Device devices[] = {
    {"drv_sep300_4paper", "11", "1B 25 45", "1B 4B", "0A", "1B 35", 0, false, 64, 64},
    {"drv_sep300_3320", "", "00 0B", "00 1D", "", "00 0C", 415, false, 3320, 3320},
    {"drv_sep300_2592", "", "0B", "1D", "", "0C", 324, false, 2592, 2592},
    {"drv_sep200_2048", "", "0B", "1D", "", "0C", 256, true, 2048, 2048},
    {"drv_sep203_1728", "", "0B", "1D", "", "0C", 216, false, 1728, 1728},
    {"drv_sep200_1600", "02", "0C", "1B 4B 00 D8", "", "04", 216, false, 1600, 1728},
};

void PrintTo(const Device& d, std::ostream* os) { *os << d.module; }
std::string name_of(const testing::TestParamInfo<Device>& info) { return info.param.module; }

// Builds streams in the device's framing, remembering where each piece begins.
class Stream {
 public:
  // Keeps a reference to the device, so the device must outlive the stream and its copies.
  explicit Stream(const Device& d) : d_(d) {}

  std::size_t size() const { return bytes.size(); }
  Stream& start() { return add(d_.page_start); }
  Stream& pass() { return add(d_.pass_switch); }
  Stream& end() { return add(d_.page_end); }
  Stream& raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  // One raster line with ink on the given dots, as long as the device line (the paper on the
  // counted device), `extra` bytes longer.
  Stream& line(const std::vector<int>& dots, const Bytes& extra = {}) {
    Bytes data(static_cast<std::size_t>(d_.line_bytes ? d_.line_bytes : d_.page_width / 8), 0);
    // Dot 3 sets 0x10 in byte 0 when the high bit comes first and 0x08 when the low bit does. Dots
    // must lie inside the line, as nothing here checks the index.
    for (int x : dots) data[x / 8] |= d_.lsb_first ? 1 << (x % 8) : 0x80 >> (x % 8);
    data.insert(data.end(), extra.begin(), extra.end());
    return line_of(data);
  }
  Stream& line_of(const Bytes& data) {
    add(d_.line_header);
    // The count covers the data alone, low byte first: 9 bytes give 09 00. Any extra bytes are
    // part of it, so on the counted device an overlong line announces its own length.
    if (d_.line_bytes == 0) raw({static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)});
    raw(data);
    return add(d_.line_end);
  }

  Bytes bytes;

 private:
  Stream& add(const char* hex) { return raw(bytes_of(hex)); }
  const Device& d_;
};

class SeparationFraming : public testing::TestWithParam<Device> {
 protected:
  std::unique_ptr<VirtualPrinter> printer(int passes, int page_height = 8) {
    const Device& d = GetParam();
    return make_job_printer(d.module, PageSetup{.page_width = d.page_width,
                                                    .page_height = page_height,
                                                    .x_resolution = 300,
                                                    .y_resolution = 300,
                                                    .pass_count = passes});
  }
  // Follows the line rather than the driver's page: drv_sep200_1600 gives 1727, past its 1600-dot
  // page but on the 1728-dot paper. The counted device gives 63.
  int last_dot() const { return (GetParam().line_bytes ? GetParam().line_bytes * 8 : GetParam().page_width) - 1; }

  // Yellow on dots 0-3 and the last; magenta on 0, 1, 4; cyan on 0, 2, 4, 5; black on 6, and on 7
  // a line lower.
  Stream four_passes() {
    Stream s(GetParam());
    s.start().line({0, 1, 2, 3, last_dot()});
    s.pass().line({0, 1, 4});
    s.pass().line({0, 2, 4, 5});
    // The page end code closes the fourth pass; a further pass switch would begin a fifth.
    s.pass().line({6}).line({7});
    s.end();
    return s;
  }
};

// Each later pass has to start again at row 0 for its dots to fall on the yellow ones: dot 0 gets
// yellow, magenta and cyan and turns black, while dot 6 is black from the fourth ink alone. Row 2
// is never sent and must stay white, with the page still 8 rows high.
TEST_P(SeparationFraming, PassesLayInksThatComposite) {
  auto p = printer(4);
  const Page page = print(*p, four_passes().bytes);
  ASSERT_FALSE(p->error()) << describe(*p->error());
  EXPECT_TRUE(p->warnings().empty());
  EXPECT_EQ(page.width, GetParam().paper_width);
  EXPECT_EQ(page.height, 8);
  const char* expected[] = {black, red, green, yellow, blue, cyan, black, white};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(colour_at(page, x, 0), expected[x]) << "dot " << x;
  EXPECT_EQ(colour_at(page, 7, 1), black);
  EXPECT_EQ(colour_at(page, 6, 1), white);
  EXPECT_EQ(colour_at(page, last_dot(), 0), yellow);
  EXPECT_EQ(colour_at(page, 0, 2), white);
}

TEST_P(SeparationFraming, PassCountChoosesTheInks) {
  {
    auto p = printer(1);
    Stream s(GetParam());
    const Page page = print(*p, s.start().line({3}).end().bytes);
    ASSERT_FALSE(p->error()) << describe(*p->error());
    EXPECT_EQ(colour_at(page, 3, 0), black);
  }
  {
    auto p = printer(3);
    Stream s(GetParam());
    const Page page = print(*p, s.start().line({0}).pass().line({1}).pass().line({2}).end().bytes);
    ASSERT_FALSE(p->error()) << describe(*p->error());
    EXPECT_EQ(colour_at(page, 0, 0), yellow);
    EXPECT_EQ(colour_at(page, 1, 0), magenta);
    EXPECT_EQ(colour_at(page, 2, 0), cyan);
  }
}

// A printer told nothing of the job counts the passes in the stream and inks them as a printer
// told the count would.
TEST_P(SeparationFraming, PassesCountedFromTheStreamInkAsTold) {
  // The first line of a one-pass job is black and that of a three-pass job yellow, so a counting
  // printer can't settle its ink until it has seen how many passes follow. Comparing the whole rgb
  // buffer with the told printer's page also catches stray pixels.
  Stream one(GetParam()), three(GetParam());
  one.start().line({3}).end();
  three.start().line({0}).pass().line({1}).pass().line({2}).end();
  const Stream four = four_passes();
  for (const auto& [passes, stream] : {std::pair{1, one.bytes}, std::pair{3, three.bytes}, std::pair{4, four.bytes}}) {
    auto told = printer(passes);
    auto counting = printer(0);
    const Page expected = print(*told, stream);
    const Page page = print(*counting, stream);
    ASSERT_FALSE(counting->error()) << passes << " passes: " << describe(*counting->error());
    EXPECT_EQ(page.rgb, expected.rgb) << passes << " passes";
  }
}

TEST_P(SeparationFraming, CommandSplitAcrossWritesReadsTheSame) {
  // Small pieces split the multi-byte codes between writes. A piece of 417 bytes is exactly one
  // framed line of drv_sep300_3320, 2 header bytes and 415 of data.
  expect_same_in_pieces([this] { return printer(4); }, four_passes().bytes, {1, 2, 3, 4, 5, 7, 13, 100, 417});
}

TEST_P(SeparationFraming, CommandBytesInsideALineAreDots) {
  const Device& d = GetParam();
  // On the counted device these codes make 7 bytes, which fit its 8-byte paper, and they are sent
  // at that length. The fixed-length devices need a full line, so the rest is padded with zeros.
  Bytes data = bytes_of(std::string(d.page_end) + " " + d.line_header + " " + d.pass_switch);
  if (d.line_bytes) data.resize(static_cast<std::size_t>(d.line_bytes), 0);
  auto p = printer(1);
  Stream s(d);
  // The second line shows that the printer is still in step: had it obeyed a code inside the data,
  // dot 0 would not land on row 1.
  const Page page = print(*p, s.start().line_of(data).line({0}).end().bytes);
  ASSERT_FALSE(p->error()) << describe(*p->error());
  // Finds the leftmost inked dot in the device's own bit order. For the counted device the first
  // byte is 0x1B, so dot 3. The -1 for blank data is caught by the assertion below before it can
  // be used as a coordinate.
  const int first_dot = [&] {
    for (int x = 0; x < static_cast<int>(data.size()) * 8; ++x)
      if (data[x / 8] & (d.lsb_first ? 1 << (x % 8) : 0x80 >> (x % 8))) return x;
    return -1;
  }();
  ASSERT_GE(first_dot, 0);
  EXPECT_EQ(colour_at(page, first_dot, 0), black);
  EXPECT_EQ(colour_at(page, 0, 1), black);
}

struct Bad {
  const char* what;
  Stream stream;
  std::size_t offset;
  std::string message_part;
};

TEST_P(SeparationFraming, MalformedStreamsNameTheOffendingByte) {
  const Device& d = GetParam();
  std::vector<Bad> cases;
  {
    Stream s(d);
    s.start().pass();
    const std::size_t at = s.size();
    // The calls on s return a reference, so std::move is what hands its bytes to the case; s is
    // not used again.
    cases.push_back({"stray byte after a pass switch", std::move(s.raw({0x55}).line({0}).end()), at, "where a command"});
  }
  {
    Stream s(d);
    s.start();
    const std::size_t at = s.size();
    cases.push_back({"stray byte at the page's top", std::move(s.raw({0x55})), at, "where a command"});
  }
  {
    Stream s(d);
    s.start().line({0}).pass().pass().pass();
    const std::size_t at = s.size();
    // The switch after the line and three passes is the one refused, and the error names its first
    // byte.
    cases.push_back({"fifth pass", std::move(s.pass().end()), at, "pass switch to pass 5 of a 4-pass job"});
  }
  {
    Stream s(d);
    s.start().line({0}).end();
    const std::size_t at = s.size();
    cases.push_back({"bytes after the end", std::move(s.line({0})), at, "after the end of the page"});
  }
  {
    Stream s(d);
    s.start().line({0});
    // Here s is copied, not moved, so s.size() still gives the full length, the offset where the
    // end code was due.
    cases.push_back({"no end code", s, s.size(), "without the end of page code"});
  }
  {
    Stream s(d);
    s.start();
    const std::size_t line_at = s.size();
    s.line({0});
    // Takes two bytes because on the counted device the last one is the 0x0A that ends the line;
    // cutting one would leave the data whole. The error's offset is the end of the stream, while
    // its message names where the line began.
    s.bytes.resize(s.size() - 2);
    cases.push_back({"cut inside a line", s, s.size(), "inside the raster line begun at offset " + std::to_string(line_at)});
  }
  for (const Bad& c : cases) {
    auto p = printer(4);
    print(*p, c.stream.bytes);
    ASSERT_TRUE(p->error()) << c.what;
    EXPECT_EQ(p->error()->offset, c.offset) << c.what << ": " << describe(*p->error());
    EXPECT_NE(p->error()->message.find(c.message_part), std::string::npos) << c.what << ": " << describe(*p->error());
  }
}

// The paper is 2 rows high and the picture 4, so the page grows to 4 rows and keeps the dot on row
// 3. Two lines run past the paper, but a single warning is expected.
TEST_P(SeparationFraming, PictureLongerThanThePaperGrowsThePage) {
  auto p = printer(1, 2);
  Stream s(GetParam());
  const Page page = print(*p, s.start().line({}).line({}).line({}).line({5}).end().bytes);
  ASSERT_FALSE(p->error()) << describe(*p->error());
  EXPECT_EQ(page.height, 4);
  EXPECT_EQ(colour_at(page, 5, 3), black);
  ASSERT_EQ(p->warnings().size(), 1u);
  EXPECT_NE(p->warnings()[0].message.find("past the end of the paper"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Devices, SeparationFraming, testing::ValuesIn(devices), name_of);

// Fixed-length lines: a picture one dot wider than the page makes the driver send one byte more
// than the device line. The printer takes it as long as it cannot begin a command.
class FixedLengthFraming : public SeparationFraming {};

TEST_P(FixedLengthFraming, OneByteTooLongIsTakenWithAWarning) {
  const Device& d = GetParam();
  const std::uint8_t last_dot = d.lsb_first ? 0x01 : 0x80;
  // The extra byte is tried with its leftmost dot inked and blank. On drv_sep300_3320 a blank one
  // is also the first byte of every code, giving 00 00 1D before the next line, so it can't be
  // told from a command until the byte after it is read.
  for (std::uint8_t extra : {last_dot, std::uint8_t{0x00}}) {
    Stream s(d);
    s.start();
    // For drv_sep200_1600 this is 1 byte of page start, 4 of header and 216 of data, so offset
    // 221.
    const std::size_t extra_at = s.size() + bytes_of(d.line_header).size() + static_cast<std::size_t>(d.line_bytes);
    s.line({0}, {extra}).line({1}).end();
    auto p = printer(1);
    const Page page = print(*p, s.bytes);
    ASSERT_FALSE(p->error()) << describe(*p->error());
    ASSERT_FALSE(p->warnings().empty());
    EXPECT_EQ(p->warnings()[0].offset, extra_at);
    EXPECT_NE(p->warnings()[0].message.find("one byte longer"), std::string::npos);
    EXPECT_EQ(colour_at(page, 0, 0), black);
    EXPECT_EQ(colour_at(page, 1, 1), black);
  }
}

TEST_P(FixedLengthFraming, TwoBytesTooLongIsAnError) {
  const Device& d = GetParam();
  Stream s(d);
  s.start();
  // The first extra byte is tolerated, so the error must name the one after it: 222 for
  // drv_sep200_1600.
  const std::size_t second_extra = s.size() + bytes_of(d.line_header).size() + static_cast<std::size_t>(d.line_bytes) + 1;
  s.line({0}, {0x80, 0x80}).line({1}).end();
  auto p = printer(1);
  print(*p, s.bytes);
  ASSERT_TRUE(p->error());
  EXPECT_EQ(p->error()->offset, second_extra) << describe(*p->error());
}

INSTANTIATE_TEST_SUITE_P(Devices, FixedLengthFraming, testing::ValuesIn(devices + 1, std::end(devices)), name_of);

// The counted device checks the count against its paper instead.
TEST(CountedFraming, CountOneBytePastThePaperWarnsMoreIsAnError) {
  const PageSetup setup{.page_width = 64, .page_height = 8, .x_resolution = 300, .y_resolution = 300, .pass_count = 1};
  {
    auto p = make_virtual_printer("drv_sep300_4paper", setup);
    // The count sits at offset 3 and says 9 bytes, one more than 64 dots need. The FF covers dots
    // 64 to 71, so it brings the second warning, for ink past the right edge, and dot 63 stays
    // white.
    const Page page = print(*p, bytes_of("11 1B 4B 09 00 00*8 FF 0A 1B 35"));
    ASSERT_FALSE(p->error()) << describe(*p->error());
    ASSERT_EQ(p->warnings().size(), 2u);
    EXPECT_EQ(p->warnings()[0].offset, 3u);
    EXPECT_NE(p->warnings()[0].message.find("one byte longer"), std::string::npos);
    EXPECT_NE(p->warnings()[1].message.find("right edge"), std::string::npos);
    EXPECT_EQ(colour_at(page, 63, 0), white);
  }
  {
    auto p = make_virtual_printer("drv_sep300_4paper", setup);
    print(*p, bytes_of("11 1B 4B 0A 00 00*10 0A 1B 35"));
    ASSERT_TRUE(p->error());
    EXPECT_EQ(p->error()->offset, 3u);
    EXPECT_NE(p->error()->message.find("wider than the paper"), std::string::npos);
  }
  {
    auto p = make_virtual_printer("drv_sep300_4paper", setup);
    // Offset 6 is the ESC of the second line, found where the first line's 0x0A was due.
    print(*p, bytes_of("11 1B 4B 01 00 80 1B 4B 01 00 80 0A 1B 35"));
    ASSERT_TRUE(p->error());
    EXPECT_EQ(p->error()->offset, 6u);
    EXPECT_NE(p->error()->message.find("should end with 0x0A"), std::string::npos);
  }
}

struct PageStartCase {
  const char* module;
  const char* stream;
  std::size_t offset;
  const char* message_part;
};

// After the page end, a repeated start code is reported as bytes after the end, not as a second
// start. A device without a start code treats 0x02 as a stray byte.
TEST(SeparationPageStart, ComesFirstAndOnce) {
  const PageStartCase cases[] = {
      {"drv_sep300_4paper", "1B 4B 00 00 0A 1B 35", 0, "before the page start 0x11"},
      {"drv_sep300_4paper", "11 11", 1, "second page start"},
      {"drv_sep200_1600", "0C", 0, "before the page start 0x02"},
      {"drv_sep200_1600", "02 04 02", 2, "after the end of the page"},
      {"drv_sep300_2592", "02", 0, "where a command"},
  };
  for (const PageStartCase& c : cases) {
    auto p = make_job_printer(c.module, PageSetup{.page_width = 2592, .page_height = 8, .pass_count = 4});
    print(*p, bytes_of(c.stream));
    ASSERT_TRUE(p->error()) << c.module << " " << c.stream;
    EXPECT_EQ(p->error()->offset, c.offset) << describe(*p->error());
    EXPECT_NE(p->error()->message.find(c.message_part), std::string::npos) << describe(*p->error());
  }
}

TEST(SeparationPasses, OnlyOneThreeOrFourPassJobs) {
  // The count is refused when the printer is made, before a byte is written, hence offset 0.
  auto p = make_virtual_printer("drv_sep300_2592", PageSetup{.page_width = 2592, .page_height = 8, .pass_count = 2});
  ASSERT_TRUE(p->error());
  EXPECT_EQ(p->error()->offset, 0u);

  // Counted from the stream: two passes are found at its end, a fifth at its pass switch.
  const Device& d = devices[2];
  Stream two(d), five(d);
  two.start().line({0}).pass().line({1}).end();
  five.start().line({0}).pass().pass().pass();
  // Taken before the fifth switch is added, so it is that switch's offset. Two passes could still
  // become three, so they are refused at the stream's end instead.
  const std::size_t fifth_at = five.bytes.size();
  five.pass().end();
  for (const auto& [stream, offset] : {std::pair{two.bytes, two.bytes.size()}, std::pair{five.bytes, fifth_at}}) {
    auto counting = make_virtual_printer(d.module, PageSetup{.page_width = d.page_width, .page_height = 8});
    print(*counting, stream);
    ASSERT_TRUE(counting->error());
    EXPECT_EQ(counting->error()->offset, offset) << counting->error()->message;
  }
}

}  // namespace
}  // namespace printers
