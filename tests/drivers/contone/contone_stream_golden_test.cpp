// The two continuous-tone modules call by call, with every byte written out: what Describe
// publishes, whole jobs on tiny pictures (headers, samples as they reach the port, trailers),
// the sample depths and tone settings, the raster header once per pass, the setting rule, and
// an Esc inside a job header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/job_calls.h"
#include "tests/support/module_images.h"
#include "tests/support/single_pass_host.h"

namespace {

using namespace driver;
using namespace single_pass_test;
using test_support::first_difference;

// The leading space separates it from the raster text it is appended to; the headers below end in
// a space for the same reason.
const std::string kFsTrailer = " 1B 5C '-' 1B 5C '.'";

// The numbers are passed as text and placed inside the quoted parts, so the comparison covers
// their exact decimal digits. A leading zero or a stray space would show as a difference.
std::string fs_header(const std::string& x, const std::string& y, const std::string& w, const std::string& h) {
  return "1B 'c1' 1C 'y0,2,8,1,1.' 1C 'e" + x + "," + y + ",0.' 1C 'v4.' 1C 5C '" + w + "," + h + ",0,1/1,1/1,.' ";
}

// The position is given as it appears in the command, after conversion from 240 to 300 units per
// inch. The margins of 60 and 100 dots are already included, which is why a job placed at 0, 0 has
// 75 and 125 here.
std::string pcl_header(const std::string& copies, const std::string& x, const std::string& y) {
  return "1B 'E' 1B '*t240$' 1B '&l0e" + copies + "X' 1B '&a0L' 1B '*p" + x + "x" + y + "Y' ";
}

// ESC h 2 T 01 00, ESC h 2 T 00, the mode, then 3 x output width, 3 x output height, the source
// width and height as little-endian words.
std::string raster_header(int mode, int w3, int h3, int sw, int sh) {
  // The text takes 60 characters and a terminator: eleven fixed bytes and nine variable ones, each
  // written as two digits and a space.
  char text[96];
  // Words go out low byte first, so 5400, which is 0x1518, becomes 18 15.
  std::snprintf(text, sizeof text, "1B 68 32 54 01 00 1B 68 32 54 00 %02X %02X %02X %02X %02X %02X %02X %02X %02X ", mode,
                w3 & 0xFF, w3 >> 8, h3 & 0xFF, h3 >> 8, sw & 0xFF, sw >> 8, sh & 0xFF, sh >> 8);
  return text;
}

// One job of a table: what it shows, the picture, the user's choices, every byte the printer takes.
struct GoldenJob {
  const char* what;
  Picture picture;
  Job job;
  std::string expected;
};

// Each job on a freshly described module: every call returns 1, the printer takes exactly the
// expected bytes, and EndJob puts position_default back.
void expect_golden_jobs(const ModuleImage& image, const std::vector<GoldenJob>& jobs) {
  // A host per job keeps state such as the pending raster header or a stored copies count from
  // passing between table entries.
  for (const GoldenJob& k : jobs) {
    SinglePassHost host(image);
    const JobRun r = run_job(host, k.picture, k.job);
    EXPECT_EQ(r.begin, 1) << k.what;
    for (std::int16_t line : r.lines) EXPECT_EQ(line, 1) << k.what;
    EXPECT_EQ(r.end, 1) << k.what;
    // The result is a description of the first mismatch and is empty when the streams agree, so a
    // failure says where they part.
    EXPECT_EQ(first_difference(r.sent, hex(k.expected)), "") << k.what;
    EXPECT_EQ(host.block.view().x_position(), position_default) << k.what;
    EXPECT_EQ(host.block.view().y_position(), position_default) << k.what;
  }
}

// Checks every published field of both modules against literal values, then repeats the call to
// see that nothing moves.
TEST(ContoneGoldenDescribe, PublishesExactlyTheFamilyGroupsAndLeavesPaperSizesAlone) {
  struct Case {
    const char* module;
    const ModuleImage& (*image)();
    int page_width, page_height, resolution;
    std::uint8_t color_kind, color_count;
    std::vector<std::string> color_texts;  // the published entries and, for the full-colour member, the one its selection names
    std::uint8_t setting_kind, setting_max;
  };
  // The fs module publishes one colour entry but selects entry 1, which lies beyond that count.
  // Both texts are listed so that the selected one can be checked too.
  const Case cases[] = {
      {"drv_contone_fs", drv_contone_fs_image, 1280, 2640, 160, 0, 1, {"Black output", "Full color output"}, 0, 1},
      {"drv_contone_pcl", drv_contone_pcl_image, 1800, 2440, 240, 1, 2, {"Black output.", "Full color output."}, 1, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    SinglePassHost host(c.image());
    // Filling the block with 0xFF makes an untouched field recognisable, which the check on the
    // paper sizes below relies on.
    host.block.fill(0xFF);
    // Text printed before this point is dropped, so the comparison sees the message of this one
    // call.
    host.pc.machine.console.text.clear();
    ASSERT_EQ(host.call(DriverFunction::Describe), 1);
    EXPECT_EQ(host.pc.console(), std::string("initialize printer\n\r"));
    EXPECT_TRUE(host.pc.sent().empty()) << "Describe sends nothing to the printer";

    const DriverBlock b = host.block.view();
    const std::uint8_t* raw = host.block.bytes();
    EXPECT_EQ(b.x_resolution(), c.resolution);
    EXPECT_EQ(b.y_resolution(), c.resolution);
    EXPECT_EQ(b.page_width(), c.page_width);
    EXPECT_EQ(b.page_height(), c.page_height);
    EXPECT_EQ(b.pass_count(), 1);
    // The positions are checked byte by byte as well as through the accessors elsewhere: 00 83 is
    // the little-endian word 0x8300.
    EXPECT_EQ(raw[block_offset::x_position], 0x00);
    EXPECT_EQ(raw[block_offset::x_position + 1], 0x83);
    EXPECT_EQ(raw[block_offset::y_position], 0x00);
    EXPECT_EQ(raw[block_offset::y_position + 1], 0x83);

    // The list at `offset`, read as if it published every text of `texts`.
    auto expect_list = [&](std::size_t offset, std::uint8_t kind, std::int8_t selection, std::uint8_t count,
                           const std::vector<std::string>& texts) {
      // The list is copied before its count is changed, so reading past the published count leaves
      // the block itself as Describe wrote it.
      std::uint8_t copy[kOptionListSize];
      std::copy_n(raw + offset, kOptionListSize, copy);
      OptionList l(copy);
      EXPECT_EQ(l.kind(), kind);
      EXPECT_EQ(l.selection(), selection);
      EXPECT_EQ(l.count(), count);
      // Raising the count makes the reader follow more string pointers than were published. For
      // the fs colour list it goes from 1 to 2.
      l.set_count(static_cast<std::uint8_t>(texts.size()));
      const auto got = read_list_texts(host.pc.machine.memory, l);
      // The sizes must match before the loop indexes the result, so a mismatch ends the check
      // here.
      ASSERT_EQ(got.size(), texts.size());
      for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got[i], texts[i]) << "entry " << i;
    };
    expect_list(block_offset::dither_options, 0, 0, 1, {"No dither selection available."});
    expect_list(block_offset::color_options, c.color_kind, 1, c.color_count, c.color_texts);
    expect_list(block_offset::status_messages, 2, 0, 1, {"Printing image."});

    auto expect_setting = [](NumericSetting n, std::uint8_t kind, std::int8_t value, std::uint8_t lo, std::uint8_t hi) {
      EXPECT_EQ(n.kind(), kind);
      EXPECT_EQ(n.value(), value);
      EXPECT_EQ(n.minimum(), lo);
      EXPECT_EQ(n.maximum(), hi);
    };
    // Black level has kind 2 and an empty range, unlike contrast and brightness, which have kind 1
    // and run from 0 to 99.
    expect_setting(b.black_level(), 2, 0, 0, 0);
    expect_setting(b.contrast(), 1, 0, 0, 99);
    expect_setting(b.brightness(), 1, 0, 0, 99);
    expect_setting(b.device_setting(), c.setting_kind, 1, 1, c.setting_max);
    for (std::size_t i = 0; i < kOptionListSize; ++i)
      EXPECT_EQ(raw[block_offset::paper_sizes + i], 0xFF) << "paper_sizes is not published, byte " << i;

    // A second Describe writes the text again and publishes the same pointers.
    const FarPtr colour_strings = b.color_options().strings(), line_buffer = b.line_buffer();
    ASSERT_EQ(host.call(DriverFunction::Describe), 1);
    EXPECT_EQ(host.pc.console(), std::string("initialize printer\n\rinitialize printer\n\r"));
    EXPECT_EQ(b.color_options().strings(), colour_strings);
    EXPECT_EQ(b.line_buffer(), line_buffer);
  }
}

TEST(ContoneGoldenDescribe, UnknownFunctionCodesSayItAndLeaveTheBlockAsPassed) {
  for (const ModuleImage& (*image)() : {drv_contone_fs_image, drv_contone_pcl_image}) {
    SinglePassHost host(image());
    // The codes are the first number past the known ones and two with the top bit set, which would
    // turn negative if the code were treated as signed.
    for (std::uint16_t code : {7, 0x8000, 0xFFFF}) {
      host.pc.machine.console.text.clear();
      // The code is stored before the snapshot is taken, so it counts as part of the block as
      // passed.
      host.block.view().set_function_code(code);
      std::vector<std::uint8_t> before(host.block.bytes(), host.block.bytes() + 74);
      // The call goes to the block directly with a cast, because these values have no name in the
      // enumeration.
      EXPECT_EQ(host.block.call(host.module, static_cast<DriverFunction>(code)), 0) << code;
      EXPECT_EQ(host.pc.console(), std::string("\nerror in function number\n")) << code;
      EXPECT_EQ(std::vector<std::uint8_t>(host.block.bytes(), host.block.bytes() + 74), before) << code;
    }
    // Reserved4 also returns 0, but it belongs to the known codes, and NextPass succeeds here even
    // without a job.
    EXPECT_EQ(host.call(DriverFunction::Reserved4), 0);
    EXPECT_EQ(host.call(DriverFunction::NextPass), 1);
  }
}

// Entry 0 is the one paper size both modules accept. Any other selection must return 0 and leave
// page size and resolution as they were.
TEST(ContoneGoldenDescribe, PaperEntryZeroSetsPageAndResolution) {
  struct Case {
    const char* module;
    const ModuleImage& (*image)();
    std::int16_t page_width, page_height, resolution;
  };
  const Case cases[] = {{"drv_contone_fs", drv_contone_fs_image, 1280, 2640, 160},
                        {"drv_contone_pcl", drv_contone_pcl_image, 1800, 2440, 240}};
  for (const Case& c : cases) {
    SinglePassHost host(c.image());
    DriverBlock b = host.block.view();
    // The four fields are set to different small numbers on every round, so an untouched field and
    // a swapped pair can both be told from a correct result.
    for (std::int8_t entry : {1, -1, 0}) {
      b.set_page_width(1);
      b.set_page_height(2);
      b.set_x_resolution(3);
      b.set_y_resolution(4);
      b.paper_sizes().set_selection(entry);
      const bool known = entry == 0;
      // The entry is converted to int for the message because an eight-bit value would be printed
      // as a character.
      EXPECT_EQ(host.call(DriverFunction::SelectPaper), known ? 1 : 0) << c.module << " entry " << int(entry);
      EXPECT_EQ(b.page_width(), known ? c.page_width : 1) << c.module << " entry " << int(entry);
      EXPECT_EQ(b.page_height(), known ? c.page_height : 2) << c.module << " entry " << int(entry);
      EXPECT_EQ(b.x_resolution(), known ? c.resolution : 3) << c.module << " entry " << int(entry);
      EXPECT_EQ(b.y_resolution(), known ? c.resolution : 4) << c.module << " entry " << int(entry);
    }
  }
}

// The fs module scales the picture itself, so the expected bytes contain the repeated samples and
// lines. Every printed line carries plane 0, then plane 1, then plane 2.
TEST(ContoneGoldenStream, FsJobsOnTinyPictures) {
  const Bytes a{10, 20}, b{30, 40}, c{50, 60};
  // Centring rounds down: width 3 gives (1280 - 3) / 2 = 638. In the black job, grey weighs the
  // planes 59, 30 and 11 percent, so the pixel 255, 0, 0 becomes 150. The curve for brightness 50
  // lifts that to 192, the C0 in the stream, and lifts grey 100 to 156, or 9C. Planes 1 and 2 skip
  // the curve in this job and keep 64 00.
  const std::vector<GoldenJob> cases = {
      {"2x2 at 1:1, centred: X = (1280 - 2) / 2, Y = 0; each line its three planes",
       planes({{a, b, c}, {{1, 2}, {3, 4}, {5, 6}}}),
       {.output_width = 2, .output_height = 2, .color = 1},
       fs_header("639", "0", "2", "2") + "0A 14 1E 28 32 3C  01 02 03 04 05 06" + kFsTrailer},
      {"2x2 placed at 5, 37: the positions go into the header as given",
       planes({{a, b, c}, {a, b, c}}),
       {.output_width = 2, .output_height = 2, .color = 1, .x_position = 5, .y_position = 37},
       fs_header("5", "37", "2", "2") + "0A 14 1E 28 32 3C  0A 14 1E 28 32 3C" + kFsTrailer},
      {"2x1 to 3x2: sample 0 twice and sample 1 once across, the line twice down",
       planes({{a, b, c}}),
       {.output_width = 3, .output_height = 2, .color = 1},
       fs_header("638", "0", "3", "2") + "0A 0A 14 1E 1E 28 32 32 3C  0A 0A 14 1E 1E 28 32 32 3C" + kFsTrailer},
      {"3x1 to 5x1: 0 0 1 1 2 in every plane",
       planes({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}),
       {.output_width = 5, .output_height = 1, .color = 1},
       fs_header("637", "0", "5", "1") + "01 01 02 02 03  04 04 05 05 06  07 07 08 08 09" + kFsTrailer},
      {"3x1 to 4x1: the stepping yields a fifth value, the line keeps the first four",
       planes({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}),
       {.output_width = 4, .output_height = 1, .color = 1},
       fs_header("638", "0", "4", "1") + "01 01 02 03  04 04 05 06  07 07 08 09" + kFsTrailer},
      {"5x1 to 7x1, a width that is no multiple of eight: 0 0 1 2 2 3 4",
       planes({{{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {11, 12, 13, 14, 15}}}),
       {.output_width = 7, .output_height = 1, .color = 1},
       fs_header("636", "0", "7", "1") + "01 01 02 03 03 04 05  06 06 07 08 08 09 0A  0B 0B 0C 0D 0D 0E 0F" + kFsTrailer},
      {"2 lines to 3 down: line 0 twice, line 1 once",
       planes({{{1}, {2}, {3}}, {{4}, {5}, {6}}}),
       {.output_width = 1, .output_height = 3, .color = 1},
       fs_header("639", "0", "1", "3") + "01 02 03  01 02 03  04 05 06" + kFsTrailer},
      {"3 lines to 4 down: the stepping yields a fifth line, the job keeps the first four",
       planes({{{1}, {2}, {3}}, {{4}, {5}, {6}}, {{7}, {8}, {9}}}),
       {.output_width = 1, .output_height = 4, .color = 1},
       fs_header("639", "0", "1", "4") + "01 02 03  01 02 03  04 05 06  07 08 09" + kFsTrailer},
      {"colour selection 0: plane 0 becomes the toned grey, planes 1 and 2 go as they came",
       planes({{{100, 255}, {100, 0}, {100, 0}}}),
       {.output_width = 2, .output_height = 1, .color = 0, .brightness = 50},
       fs_header("639", "0", "2", "1") + "9C C0  64 00  64 00" + kFsTrailer},
      {"5-bit samples through their own table: 12 gives 80, 13 gives 106, 31 gives 255",
       planes({{{12, 13}, {0, 31}, {5, 20}}}),
       {.output_width = 2, .output_height = 1, .color = 1, .bits = 5},
       fs_header("639", "0", "2", "1") + "50 6A  00 FF  21 A4" + kFsTrailer},
      {"4-bit samples are sent as they come",
       planes({{{15, 7}, {1, 0}, {9, 3}}}),
       {.output_width = 2, .output_height = 1, .color = 1, .bits = 4},
       fs_header("639", "0", "2", "1") + "0F 07  01 00  09 03" + kFsTrailer},
      {"brightness 50 lifts light values along the curve, not inverted",
       planes({{{0, 1, 2, 10}, {45, 64, 100, 128}, {150, 200, 254, 255}}}),
       {.output_width = 4, .output_height = 1, .color = 1, .brightness = 50},
       fs_header("638", "0", "4", "1") + "00 1D 24 3C  6C 7F 9C B1  C0 E0 FF FF" + kFsTrailer},
  };
  expect_golden_jobs(drv_contone_fs_image(), cases);
}

// The pcl module leaves scaling to the printer: the raster header carries the output size and the
// source size, and samples go out once per source pixel. Black jobs send one grey plane in place
// of three.
TEST(ContoneGoldenStream, PclJobsOnTinyPictures) {
  // For the centred 2x2 job, h is (1800 - 2) / 2 = 899; adding the margin of 60 and multiplying by
  // 300 / 240 gives 1198 after rounding down. In the 1800x2440 job the pure pixels become 150, 76
  // and 28, sent as 96 4C 1C, and just these three bytes cover the full page width.
  const std::vector<GoldenJob> cases = {
      {"2x2 full colour, centred: h 899 and v 1219 in 1/300 inch from the margins",
       planes({{{10, 20}, {30, 40}, {50, 60}}, {{1, 2}, {3, 4}, {5, 6}}}),
       {.output_width = 2, .output_height = 2, .color = 1},
       pcl_header("1", "1198", "1648") + raster_header(1, 6, 6, 2, 2) + "0A 14 1E 28 32 3C  01 02 03 04 05 06  0C"},
      {"3x1 printed at 1800x2440 in black: X 75, Y 125, one grey plane, mode 2",
       planes({{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}}),
       {.output_width = 1800, .output_height = 2440, .color = 0},
       pcl_header("1", "75", "125") + raster_header(2, 5400, 7320, 3, 1) + "96 4C 1C  0C"},
      {"placed at 100, 0: X = 160 x 300 / 240, Y = 100 x 300 / 240",
       planes({{{7}, {8}, {9}}}),
       {.output_width = 1, .output_height = 1, .color = 1, .x_position = 100, .y_position = 0},
       pcl_header("1", "200", "125") + raster_header(1, 3, 3, 1, 1) + "07 08 09  0C"},
      {"black from 5-bit samples: the grey of 12, 13 and 31 through the sample table",
       planes({{{12, 31}, {13, 0}, {31, 0}}}),
       {.output_width = 2, .output_height = 1, .color = 0, .bits = 5},
       // (59 x 80 + 30 x 106 + 11 x 255) / 100 = 107; 59 x 255 / 100 = 150
       pcl_header("1", "1198", "1648") + raster_header(2, 6, 3, 2, 1) + "6B 96  0C"},
      {"full colour with contrast 50: light values pushed away from the middle, not inverted",
       planes({{{0, 1, 2, 10}, {45, 64, 100, 128}, {150, 200, 254, 255}}}),
       {.output_width = 4, .output_height = 1, .color = 1, .contrast = 50},
       pcl_header("1", "1197", "1648") + raster_header(1, 12, 3, 4, 1) + "00 00 00 00  00 00 2E 80  C4 FF FF FF  0C"},
      {"black with brightness 50: the grey through the lifting curve",
       planes({{{100, 255}, {100, 0}, {100, 0}}}),
       {.output_width = 2, .output_height = 1, .color = 0, .brightness = 50},
       pcl_header("1", "1198", "1648") + raster_header(2, 6, 3, 2, 1) + "9C C0  0C"},
  };
  expect_golden_jobs(drv_contone_pcl_image(), cases);
}

// Zeros inside and at the end of a number must survive while leading ones are dropped, as in 1005
// and 140, and a plain 0 must still be printed as one digit.
TEST(ContoneGoldenStream, HeaderNumbersHaveNoLeadingZeros) {
  struct Case {
    const char* what;
    const ModuleImage& (*image)();
    int source_width, output_width, output_height;
    std::int16_t x_position, y_position;
    std::string expected;
  };
  // The centred pcl case gives (1800 - 1000) / 2 = 400 across; with the margin of 60 that is 460,
  // and 460 x 300 / 240 is 575. Down, 220 plus 100 becomes 400.
  const Case cases[] = {
      {"fs, 1000 across on 1280: X 140", drv_contone_fs_image, 500, 1000, 60, position_default, position_default,
       fs_header("140", "0", "1000", "60")},
      {"fs, 1005 across at y 37: digits 1 0 0 5, X 137", drv_contone_fs_image, 600, 1005, 1, position_default, 37,
       fs_header("137", "37", "1005", "1")},
      {"fs, placed at 0, 0: single zero digits", drv_contone_fs_image, 1, 1, 1, 0, 0, fs_header("0", "0", "1", "1")},
      {"pcl, placed at 0, 0: X 75, Y 125", drv_contone_pcl_image, 1, 1, 1, 0, 0, pcl_header("1", "75", "125")},
      {"pcl, 1000 x 2000 centred: h 400, v 220", drv_contone_pcl_image, 1, 1000, 2000, position_default, position_default,
       pcl_header("1", "575", "400")},
  };
  for (const Case& k : cases) {
    SinglePassHost host(k.image());
    host.pc.clear();
    // The picture has no line data, since BeginJob alone produces the header and PutLine is not
    // called.
    const Picture p{k.source_width, 1, {}};
    EXPECT_EQ(host.begin(p, {.output_width = k.output_width, .output_height = k.output_height, .color = 1,
                             .x_position = k.x_position, .y_position = k.y_position}),
              1)
        << k.what;
    EXPECT_EQ(first_difference(host.pc.sent(), hex(k.expected)), "") << k.what;
  }
}

// Looks below the byte stream at the writes to the printer port, where the order of data and
// strobe matters.
TEST(ContoneGoldenStream, RasterBytesGoOutWithOneStrobePulseEach) {
  // Each raster byte: the data register, then 0x0D and 0x0C to the control register.
  for (const ModuleImage& (*image)() : {drv_contone_fs_image, drv_contone_pcl_image}) {
    SinglePassHost host(image());
    const Picture p = planes({{{0x11}, {0x22}, {0x33}}, {{0x44}, {0x55}, {0x66}}});
    ASSERT_EQ(host.begin(p, {.output_width = 1, .output_height = 2, .color = 1}), 1);
    ASSERT_EQ(host.call(DriverFunction::NextPass), 1);
    ASSERT_EQ(host.put_line(p.lines[0]), 1);  // the pcl raster header goes with the first line
    // The second line is used because it consists of raster bytes alone, so the list of writes is
    // three bytes with one pulse apiece.
    EXPECT_EQ(port_writes_of_line(host, p.lines[1]), strobed(host.pc.port.base(), {0x44, 0x55, 0x66}, 0x0D, 0x0C));
  }
}

// The raster header is held back until a line is put, and putting it clears the pending mark.
// Loading the module and NextPass set the mark; BeginJob and EndJob do not.
TEST(ContoneGoldenStream, PclRasterHeaderOncePerPassAndBeforeTheFirstJobOnlyWithoutNextPass) {
  const Picture p = planes({{{1}, {2}, {3}}});
  const Job j{.output_width = 1, .output_height = 1, .color = 1};
  const std::string job = pcl_header("1", "1198", "1648");
  const std::string header = raster_header(1, 3, 3, 1, 1);
  {
    // The same host runs all three jobs, because the second expectation depends on the first
    // having used up the pending header.
    SinglePassHost host(drv_contone_pcl_image());
    EXPECT_EQ(first_difference(run_job(host, p, j, false).sent, hex(job + header + "01 02 03 0C")), "")
        << "pending from load";
    EXPECT_EQ(first_difference(run_job(host, p, j, false).sent, hex(job + "01 02 03 0C")), "")
        << "no NextPass, no header";
    EXPECT_EQ(first_difference(run_job(host, p, j, true).sent, hex(job + header + "01 02 03 0C")), "")
        << "NextPass sets it pending again";
  }
  {
    // Two passes in one job: a header before the first line of each.
    SinglePassHost host(drv_contone_pcl_image());
    host.pc.clear();
    ASSERT_EQ(host.begin(p, j), 1);
    // Two lines per pass show that the header precedes the first and is not repeated before the
    // second.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(host.call(DriverFunction::NextPass), 1);
      ASSERT_EQ(host.put_line(p.lines[0]), 1);
      ASSERT_EQ(host.put_line(p.lines[0]), 1);
    }
    ASSERT_EQ(host.call(DriverFunction::EndJob), 1);
    EXPECT_EQ(first_difference(host.pc.sent(), hex(job + header + "01 02 03 01 02 03 " + header + "01 02 03 01 02 03 0C")),
              "");
  }
}

// BeginJob takes the copies value over when the kind is not 0, the minimum is above 0 and the
// value lies within the block's own range. Otherwise the count from an earlier job stays in force.
TEST(ContoneGoldenStream, PclCopiesFollowTheSettingRule) {
  // Each job in turn on one loaded module: a setting that fails the rule keeps the value before it.
  struct Step {
    const char* what;
    std::uint8_t kind;
    std::int8_t value;
    std::uint8_t minimum, maximum;
    const char* copies;
  };
  // The order of the steps matters, since a refused setting is expected to show the value of the
  // step before it. The limits are compared as signed bytes: 120 still fits, but 0xFF reads as -1
  // and lies below any allowed value.
  const Step steps[] = {
      {"the published setting at 3", 1, 3, 1, 99, "3"},
      {"value 0, below the minimum: still 3", 1, 0, 1, 99, "3"},
      {"value 100 above the block's maximum: still 3", 1, 100, 1, 99, "3"},
      {"value 100 within a maximum the host raised: taken", 1, 100, 1, 120, "100"},
      {"kind 0: ignored", 0, 7, 1, 99, "100"},
      {"minimum 0: ignored", 1, 7, 0, 99, "100"},
      {"value 99, the top of the range", 1, 99, 1, 99, "99"},
      {"a maximum of 0xFF reads -1: nothing fits", 1, 50, 1, 0xFF, "99"},
  };
  // One module for all steps, because the remembered count lives in the loaded module.
  SinglePassHost host(drv_contone_pcl_image());
  const Picture p{1, 1, {}};
  for (const Step& s : steps) {
    // All four fields are rewritten for every step, so no limit of an earlier step remains in the
    // block.
    host.block.view().device_setting().set(s.kind, s.value, s.minimum, s.maximum);
    host.pc.clear();
    ASSERT_EQ(host.begin(p, {.output_width = 1, .output_height = 1, .color = 1, .x_position = 0, .y_position = 0}), 1);
    EXPECT_EQ(first_difference(host.pc.sent(), hex(pcl_header(s.copies, "75", "125"))), "") << s.what;
    ASSERT_EQ(host.call(DriverFunction::EndJob), 1);
  }
  // Describe puts the module's default back.
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  // A value of 0 is below the minimum and is therefore refused. The header then shows the
  // remembered count: 1 after Describe, where 99 would mean the last job's count had survived.
  host.block.view().device_setting().set_value(0);
  host.pc.clear();
  ASSERT_EQ(host.begin(p, {.output_width = 1, .output_height = 1, .color = 1, .x_position = 0, .y_position = 0}), 1);
  EXPECT_EQ(first_difference(host.pc.sent(), hex(pcl_header("1", "75", "125"))), "");
}

// At the very first byte the Esc must fail BeginJob with an empty stream, for both modules.
TEST(ContoneGoldenStream, EscBeforeTheFirstHeaderByteEndsBeginJobAtOnce) {
  for (const ModuleImage& (*image)() : {drv_contone_fs_image, drv_contone_pcl_image}) {
    SinglePassHost host(image());
    host.pc.clear();
    // The busy printer forces the channel to wait, and it is during that wait that the keyboard is
    // looked at. With a ready printer the same key would be left alone.
    host.pc.printer.busy_for(70000);
    host.pc.machine.keyboard.press(platform::kEsc);
    EXPECT_EQ(host.begin(Picture{1, 1, {}}, {.output_width = 1, .output_height = 1, .color = 1}), 0);
    EXPECT_TRUE(host.pc.sent().empty()) << test_support::hex(host.pc.sent());
  }
}

TEST(ContoneGoldenStream, AnEscBeforeARepeatedLineEndsPutLine) {
  // One source line printed twice: the Esc comes while the printer is waited for before the
  // second burst, which is then not sent.
  SinglePassHost host(drv_contone_fs_image());
  const Picture p = planes({{{1}, {2}, {3}}});
  // The header length is taken from the expected text, so the Esc position follows if the numbers
  // in it change digits.
  const std::size_t header = hex(fs_header("639", "0", "1", "2")).size();
  Bytes captured;
  // The first printed line is one sample from each of three planes, so header + 3 is the moment
  // between the line and its repeat.
  EscAfterPrinter printer(host.pc.machine, captured, header + 3);
  host.pc.port.attach(&printer);
  ASSERT_EQ(host.begin(p, {.output_width = 1, .output_height = 2, .color = 1}), 1);
  EXPECT_EQ(host.put_line(p.lines[0]), 0);
  // The count proves that none of the repeated line went out, not merely that PutLine reported
  // failure.
  EXPECT_EQ(captured.size(), header + 3);
}

// The opposite of the busy case: with a printer that takes bytes at once, the job header is
// complete and BeginJob returns 1 despite the waiting key.
TEST(ContoneGoldenStream, AnEscTypedWhileThePrinterKeepsUpStaysWaiting) {
  // Commands look at the keyboard only when the printer has kept them waiting.
  for (const ModuleImage& (*image)() : {drv_contone_fs_image, drv_contone_pcl_image}) {
    SinglePassHost host(image());
    host.pc.clear();
    host.pc.machine.keyboard.press(platform::kEsc);
    EXPECT_EQ(host.begin(Picture{1, 1, {}}, {.output_width = 1, .output_height = 1, .color = 1, .x_position = 0,
                                             .y_position = 0}),
              1);
    // Both headers are for a job at 0, 0, so the pcl one shows its margins, 75 and 125.
    const std::string header = image == drv_contone_fs_image ? fs_header("0", "0", "1", "1") : pcl_header("1", "75", "125");
    EXPECT_EQ(first_difference(host.pc.sent(), hex(header)), "");
    // The key must still be in the keyboard buffer, where a later wait can find it.
    EXPECT_TRUE(host.pc.machine.keyboard.key_waiting());
  }
}

// Fixes which failed bytes end BeginJob and which are passed over, byte by byte. A change to the
// error checks in either header would move an entry of this table.
TEST(ContoneGoldenStream, AnEscInsideAJobHeaderCostsTheByteItCameBefore) {
  // The printer stays busy while the Esc waits, so the channel finds it; the byte it was waiting
  // to send is lost. Only some header bytes end BeginJob when they fail.
  struct Case {
    const char* what;
    const ModuleImage& (*image)();
    std::string header;
    std::size_t esc_after;
    std::int16_t result;
  };
  const std::string fs = fs_header("0", "0", "1", "1"), pcl = pcl_header("1", "75", "125");
  // The text up to the cursor command is 21 bytes long, so this is the index of the ESC that opens
  // that command.
  const std::size_t fs_size = hex(fs).size(), cursor_esc = hex("1B 'E' 1B '*t240$' 1B '&l0e1X' 1B '&a0L'").size();
  // The number is how many bytes the printer takes before Esc, and so the index of the byte that
  // is lost. In the pcl header index 14 is the copies digit, after 2 bytes of reset, 7 of
  // resolution and 5 of the next command. Losing it still gives result 1, while losing the last
  // byte of either header gives 0.
  const Case cases[] = {
      {"fs: the 'c' of the reset", drv_contone_fs_image, fs, 1, 1},
      {"fs: the 4 of the format command", drv_contone_fs_image, fs, 25, 1},
      {"fs: the final '.' is the result", drv_contone_fs_image, fs, fs_size - 1, 0},
      {"pcl: the 'E' of the reset", drv_contone_pcl_image, pcl, 1, 1},
      {"pcl: the copies digit", drv_contone_pcl_image, pcl, 14, 1},
      {"pcl: the ESC of the cursor command ends the header", drv_contone_pcl_image, pcl, cursor_esc, 0},
      {"pcl: the final 'Y' is the result", drv_contone_pcl_image, pcl, hex(pcl).size() - 1, 0},
  };
  for (const Case& k : cases) {
    SinglePassHost host(k.image());
    Bytes captured;
    // The printer presses Esc once it has taken the given number of bytes, which places the key
    // exactly between two header bytes.
    EscAfterPrinter printer(host.pc.machine, captured, k.esc_after);
    host.pc.port.attach(&printer);
    EXPECT_EQ(host.begin(Picture{1, 1, {}}, {.output_width = 1, .output_height = 1, .color = 1, .x_position = 0,
                                             .y_position = 0}),
              k.result)
        << k.what;
    Bytes expected = hex(k.header);
    // A lost byte normally leaves a gap and the rest follows, so one byte is erased from the
    // expectation. At the ESC of the cursor command the header stops instead, and the expectation
    // is cut off there.
    if (k.image == drv_contone_pcl_image && k.esc_after == cursor_esc)
      expected.resize(cursor_esc);
    else
      expected.erase(expected.begin() + static_cast<long>(k.esc_after));
    EXPECT_EQ(first_difference(captured, expected), "") << k.what;
  }
}

}  // namespace
