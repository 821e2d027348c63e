// The two continuous-tone modules: what Describe publishes, the job headers with their numbers,
// the samples as they reach the port, the stepping limits, the raster header's once-per-pass
// rule, the trailers and the positions put back.
#include <gtest/gtest.h>

#include "tests/support/module_images.h"
#include "tests/support/single_pass_host.h"

namespace {

using namespace driver;
using namespace single_pass_test;
using test_support::first_difference;

// Builds the expected start of a job as hex bytes and quoted text, to be turned into bytes by
// hex(). The four arguments are decimal text, so a test can give the numbers it worked out by
// hand.
std::string fs_header(const std::string& x, const std::string& y, const std::string& w, const std::string& h) {
  return "1B 'c1' 1C 'y0,2,8,1,1.' 1C 'e" + x + "," + y + ",0.' 1C 'v4.' 1C 5C '" + w + "," + h + ",0,1/1,1/1,.'";
}
// Six bytes once parsed, which is the 6 added to the sizes in the tests below.
const std::string kFsTrailer = "1B 5C '-' 1B 5C '.'";

TEST(ContoneDescribe, BothMembersPublishTheFamilyGroupsAndKeepTheirConsole) {
  // One row per module. The test body is shared, so whatever is not a field here has to hold for
  // both modules.
  struct Case {
    const ModuleImage& (*image)();
    int page_width, page_height, resolution;
    std::uint8_t color_kind, color_count;
    std::vector<std::string> colors;
    std::uint8_t setting_kind, setting_max;
    const char* selected;  // the text behind the default selection
  };
  const Case cases[] = {
      {drv_contone_fs_image, 1280, 2640, 160, 0, 1, {"Black output"}, 0, 1, "Full color output"},
      {drv_contone_pcl_image, 1800, 2440, 240, 1, 2, {"Black output.", "Full color output."}, 1, 99, "Full color output."},
  };
  for (const Case& c : cases) {
    // Building the host already runs Describe: its result is ready here, and the console text
    // checked below has been written exactly once.
    SinglePassHost host(c.image());
    ASSERT_EQ(host.describe_result, 1);
    const DriverBlock b = host.block.view();
    EXPECT_EQ(host.pc.console(), "initialize printer\n\r");
    EXPECT_EQ(b.page_width(), c.page_width);
    EXPECT_EQ(b.page_height(), c.page_height);
    EXPECT_EQ(b.x_resolution(), c.resolution);
    EXPECT_EQ(b.y_resolution(), c.resolution);
    EXPECT_EQ(b.x_position(), position_default);
    EXPECT_EQ(b.y_position(), position_default);
    EXPECT_EQ(b.pass_count(), 1);
    EXPECT_EQ(b.color_options().kind(), c.color_kind);
    EXPECT_EQ(b.color_options().selection(), 1);
    EXPECT_EQ(b.color_options().count(), c.color_count);
    const auto colors = read_list_texts(host.pc.machine.memory, b.color_options());
    for (std::size_t i = 0; i < c.colors.size(); ++i) EXPECT_EQ(colors[i], c.colors[i]);
    // The selected entry has a text behind its pointer, published or not.
    std::uint8_t list_bytes[kOptionListSize];
    // Works on a copy of the list bytes, so raising the count below leaves the host's own block as
    // Describe published it.
    std::copy_n(host.block.bytes() + block_offset::color_options, kOptionListSize, list_bytes);
    OptionList selected_too(list_bytes);
    // A list reader stops at the count, so the count is set to selection + 1 to make the selected
    // entry the last one read. In the first row the selection is 1 and the published count is 1:
    // entry 1 lies just past the end and only shows up with a count of 2.
    selected_too.set_count(static_cast<std::uint8_t>(b.color_options().selection() + 1));
    EXPECT_EQ(read_list_texts(host.pc.machine.memory, selected_too).back(), c.selected);
    EXPECT_EQ(read_list_texts(host.pc.machine.memory, b.dither_options()).at(0), "No dither selection available.");
    EXPECT_EQ(read_list_texts(host.pc.machine.memory, b.status_messages()).at(0), "Printing image.");
    EXPECT_EQ(b.status_messages().kind(), 2);
    EXPECT_EQ(b.black_level().kind(), 2);
    EXPECT_EQ(b.black_level().maximum(), 0);
    EXPECT_EQ(b.device_setting().kind(), c.setting_kind);
    EXPECT_EQ(b.device_setting().value(), 1);
    EXPECT_EQ(b.device_setting().minimum(), 1);
    EXPECT_EQ(b.device_setting().maximum(), c.setting_max);
    EXPECT_EQ(b.contrast().maximum(), 99);

    // Only paper entry 0 exists. A second Describe reuses the console handle it keeps.
    host.block.view().paper_sizes().set_selection(1);
    EXPECT_EQ(host.call(DriverFunction::SelectPaper), 0);
    // Entry 0 goes back in before the next call, because SelectPaper judges the selection it finds
    // in the block.
    host.block.view().paper_sizes().set_selection(0);
    EXPECT_EQ(host.call(DriverFunction::SelectPaper), 1);
    for (int i = 0; i < 30; ++i) host.call(DriverFunction::Describe);
    // Drops the text of all the Describe calls, so the comparison below sees the error message
    // alone. That the message still arrives also shows the console works after thirty rounds.
    host.pc.machine.console.text.clear();
    host.block.view().set_function_code(9);
    EXPECT_EQ(host.block.call(host.module, static_cast<DriverFunction>(9)), 0);
    EXPECT_EQ(host.pc.console(), "\nerror in function number\n");
    EXPECT_EQ(host.call(DriverFunction::Reserved4), 0);
  }
}

struct FsHost : SinglePassHost {
  FsHost() : SinglePassHost(drv_contone_fs_image()) {}
};

TEST(ContoneFs, HeaderCentresAcrossUnlessPlacedAndTakesYAsGiven) {
  FsHost host;
  const Picture p = Picture::uniform(500, 2, 255, 255, 255);
  const Bytes sent = host.print(p, {.output_width = 1000, .output_height = 4, .color = 1, .y_position = 37});
  // With no x given the picture is centred on the 1280 wide page: (1280 - 1000) / 2 = 140. The 37
  // goes through unchanged.
  const Bytes header = hex(fs_header("140", "37", "1000", "4"));
  ASSERT_GE(sent.size(), header.size());
  EXPECT_EQ(first_difference(Bytes(sent.begin(), sent.begin() + header.size()), header), "");
  // Four printed lines of 1000 values in three planes make 3000 bytes each, followed by the
  // trailer.
  EXPECT_EQ(sent.size(), header.size() + 4 * 3000 + 6);
  // EndJob puts the driver's placement back.
  EXPECT_EQ(host.block.view().y_position(), position_default);
  // An explicit 0 is a real position and differs from position_default, so x is 0 here and not
  // 140. With y left out the header carries 0: down the page nothing is centred.
  const Bytes placed = host.print(p, {.output_width = 1000, .output_height = 4, .color = 1, .x_position = 0});
  const Bytes placed_header = hex(fs_header("0", "0", "1000", "4"));
  ASSERT_GE(placed.size(), placed_header.size());
  EXPECT_EQ(first_difference(Bytes(placed.begin(), placed.begin() + static_cast<long>(placed_header.size())), placed_header), "");
}

TEST(ContoneFs, SamplesScaledAcrossAndDownPlaneByPlane) {
  // 2 x 2 doubled: each printed line is plane 0, 1, 2 of four samples; each source line twice.
  FsHost host;
  // A picture line holds its planes one after the other: two values of plane 0, then two of plane
  // 1, then two of plane 2.
  Picture p{2, 2, {hex("10 20  30 40  50 60"), hex("70 80  90 A0  B0 C0")}};
  const Bytes sent = host.print(p, {.output_width = 4, .output_height = 4, .color = 1});
  const std::string line0 = "10 10 20 20 30 30 40 40 50 50 60 60 ";
  const std::string line1 = "70 70 80 80 90 90 A0 A0 B0 B0 C0 C0 ";
  // The x in the header is (1280 - 4) / 2 = 638.
  EXPECT_EQ(first_difference(sent, hex(fs_header("638", "0", "4", "4") + line0 + line0 + line1 + line1 + kFsTrailer)), "");
}

TEST(ContoneFs, OneToOneSendsOneBurstPerSourceLine) {
  FsHost host;
  const Bytes sent = host.print(Picture::mixed(300, 100), {.output_width = 300, .output_height = 100});
  // At equal sizes each source line goes out once, as 300 values in three planes, or 900 bytes.
  // The x is (1280 - 300) / 2 = 490.
  EXPECT_EQ(sent.size(), hex(fs_header("490", "0", "300", "100")).size() + 100 * 900 + 6);
}

TEST(ContoneFs, ARatioThatStepsOneValueOverFillsExactlyThePrintedSize) {
  // 3 -> 4 steps five values across (the last one twice) and five lines down (the last one twice);
  // the line holds four, the page four: the extra value and line are left out.
  FsHost host;
  Picture p{3, 3, {hex("01 02 03  11 12 13  21 22 23"), hex("04 05 06  14 15 16  24 25 26"), hex("07 08 09  17 18 19  27 28 29")}};
  const Bytes sent = host.print(p, {.output_width = 4, .output_height = 4, .color = 1});
  const std::string a = "01 01 02 03  11 11 12 13  21 21 22 23 ";
  const std::string b = "04 04 05 06  14 14 15 16  24 24 25 26 ";
  const std::string c = "07 07 08 09  17 17 18 19  27 27 28 29 ";
  // Across, 01 02 03 steps to 01 01 02 03 03 and is cut to 01 01 02 03. Down, the lines step a a b
  // c c and the last c is dropped. The repeat that survives is therefore the first one in both
  // directions.
  const Bytes expected = hex(fs_header("638", "0", "4", "4") + a + a + b + c + kFsTrailer);
  EXPECT_EQ(first_difference(sent, expected), "") << "each printed line holds output_width values; the job output_height lines";
}

TEST(ContoneFs, AReductionIsRefusedBeforeAnythingIsSent) {
  const struct {
    const char* what;
    int sw, sh, ow, oh;
  } cases[] = {{"narrower", 10, 2, 9, 2}, {"shorter", 10, 2, 10, 1}, {"wider than the page", 10, 2, 1281, 2},
               {"wider than the line buffer", 1366, 1, 1366, 1}, {"empty", 0, 0, 10, 10}};
  for (const auto& c : cases) {
    // A new host for each row, so no state from one refused job can decide the next.
    FsHost host;
    EXPECT_EQ(host.begin(Picture::uniform(c.sw, c.sh, 0, 0, 0), {.output_width = c.ow, .output_height = c.oh}), 0) << c.what;
    // A refused BeginJob leaves no job open: PutLine fails as well, while EndJob still returns 1
    // but sends nothing, not even the trailer.
    EXPECT_EQ(host.call(DriverFunction::PutLine), 0) << c.what;
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1) << c.what;
    EXPECT_TRUE(host.pc.sent().empty()) << c.what;
  }
}

TEST(ContoneFs, ToneTableAndFiveBitSamplesReachThePlanes) {
  FsHost host;
  Picture p{1, 1, {hex("0C 0D 1F")}};
  const Bytes sent = host.print(p, {.output_width = 1, .output_height = 1, .color = 1, .bits = 5});
  // 1F is the largest five-bit value and becomes FF. Plain scaling would turn 0C into 12 * 255 /
  // 31 = 98, or 62 in hex, so the 50 expected here depends on the tone table. The x is (1280 - 1)
  // / 2 = 639, truncated.
  EXPECT_EQ(first_difference(sent, hex(fs_header("639", "0", "1", "1") + "50 6A FF" + kFsTrailer)), "");
  // Brightness lifts the light values: a mid grey comes out lighter.
  const Bytes lifted = host.print(Picture::uniform(1, 1, 128, 128, 128), {.output_width = 1, .output_height = 1, .color = 1, .brightness = 50});
  // The header has the same length in both jobs, so its size is the index of the first sample.
  const std::size_t at = hex(fs_header("639", "0", "1", "1")).size();
  EXPECT_GT(lifted.at(at), 128);
}

TEST(ContoneFs, EscWhileThePrinterIsBusyEndsTheLine) {
  FsHost host;
  ASSERT_EQ(host.begin(Picture::uniform(4, 2, 9, 9, 9), {.output_width = 4, .output_height = 2}), 1);
  // Set after BeginJob has succeeded, so that the header is already out and it is the line that
  // meets the busy printer.
  host.pc.printer.busy_for(0x10000);
  host.pc.machine.keyboard.press(platform::kEsc);
  // One source line is 4 values in three planes, or 12 bytes. The key makes PutLine return 0, and
  // EndJob must still succeed after that.
  EXPECT_EQ(host.put_line(Bytes(12, 9)), 0);
  EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
}

struct PclHost : SinglePassHost {
  PclHost() : SinglePassHost(drv_contone_pcl_image()) {}
};

// Expected start of a job for the second module. The x and y are in 300ths of an inch with the
// page margins already added, not in the 240 per inch of the page size.
std::string pcl_header(const std::string& copies, const std::string& x, const std::string& y) {
  return "1B 'E' 1B '*t240$' 1B '&l0e" + copies + "X' 1B '&a0L' 1B '*p" + x + "x" + y + "Y'";
}

TEST(ContonePcl, HeaderPlacesThePictureInCursorUnitsAndCarriesTheCopies) {
  PclHost host;
  ASSERT_EQ(host.begin(Picture::uniform(900, 1, 0, 0, 0), {.output_width = 1800, .output_height = 2440, .color = 1}), 1);
  // A picture that fills the page sits at 0,0, so only the margins are left: 60 * 300 / 240 = 75
  // and 100 * 300 / 240 = 125. BeginJob sends this header alone; the raster header waits for the
  // first line.
  EXPECT_EQ(first_difference(host.pc.sent(), hex(pcl_header("1", "75", "125"))), "");

  const struct {
    const char* what;
    std::uint8_t kind, minimum;
    std::int8_t value;
    const char* copies;
  } settings[] = {{"3 copies", 1, 1, 3, "3"}, {"0 keeps the last value", 1, 1, 0, "3"}, {"other kind ignored", 0, 1, 5, "3"}, {"99", 1, 1, 99, "99"}};
  for (const auto& c : settings) {
    host.pc.clear();
    // Must be set before begin, because the copies are part of the header that BeginJob sends.
    host.block.view().device_setting().set(c.kind, c.value, c.minimum, 99);
    ASSERT_EQ(host.begin(Picture::uniform(900, 1, 0, 0, 0), {.output_width = 1000, .output_height = 1000, .color = 1, .x_position = 10, .y_position = 20}), 1);
    // Position 10,20 gives (10 + 60) * 300 / 240 = 87.5, truncated to 87, and (20 + 100) * 300 /
    // 240 = 150.
    EXPECT_EQ(first_difference(host.pc.sent(), hex(pcl_header(c.copies, "87", "150"))), "") << c.what;
  }
  // Describe puts the default back: a refused value then leaves 1.
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  host.pc.clear();
  host.block.view().device_setting().set(1, 0, 1, 99);
  ASSERT_EQ(host.begin(Picture::uniform(900, 1, 0, 0, 0), {.output_width = 1000, .output_height = 1000, .color = 1, .x_position = 10, .y_position = 20}), 1);
  EXPECT_EQ(first_difference(host.pc.sent(), hex(pcl_header("1", "87", "150"))), "");
}

TEST(ContonePcl, TheRasterHeaderGoesOncePerPassBeforeItsFirstLine) {
  PclHost host;
  Picture p{2, 1, {hex("10 20  30 40  50 60")}};
  const Job job{.output_width = 4, .output_height = 2, .color = 1};
  // The last four numbers are 16-bit, low byte first: 12 and 6 are the printed 4 x 2 times three,
  // and 2 and 1 are the source size.
  const std::string raster = "1B 'h2T' 01 00 1B 'h2T' 00 01 0C 00 06 00 02 00 01 00 ";
  // X = (898 + 60) * 300 / 240, Y = (1219 + 100) * 300 / 240, truncated.
  const std::string header = pcl_header("1", "1197", "1648");
  // A host that skips NextPass: BeginJob, the line, EndJob.
  auto job_without_next_pass = [&] {
    host.pc.clear();
    EXPECT_EQ(host.begin(p, job), 1);
    EXPECT_EQ(host.put_line(p.lines[0]), 1);
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
    return host.pc.sent();
  };
  // Two jobs without NextPass: only the first has the raster header (it was pending from load).
  EXPECT_EQ(first_difference(job_without_next_pass(), hex(header + raster + "10 20 30 40 50 60 0C")), "");
  EXPECT_EQ(first_difference(job_without_next_pass(), hex(header + "10 20 30 40 50 60 0C")), "");
  // NextPass makes it pending again: a host that calls it before the pass gets the header.
  EXPECT_EQ(first_difference(host.print(p, job), hex(header + raster + "10 20 30 40 50 60 0C")), "");
  EXPECT_EQ(host.block.view().x_position(), position_default);
}

TEST(ContonePcl, BlackSendsTheGreyPlaneAloneInModeTwo) {
  PclHost host;
  // Pending is a state and not a count: this call and the job that follows still give a single
  // raster header.
  host.call(DriverFunction::NextPass);
  // All three planes are equal, so the grey is FF 00 as well, and two bytes go out in place of
  // six.
  Picture p{2, 1, {hex("FF 00  FF 00  FF 00")}};
  const Bytes sent = host.print(p, {.output_width = 2, .output_height = 1, .color = 0});
  const std::string raster = "1B 'h2T' 01 00 1B 'h2T' 00 02 06 00 03 00 02 00 01 00 ";
  // Here x is (899 + 60) * 300 / 240 = 1198.75 and y is (1219 + 100) * 300 / 240 = 1648.75, both
  // truncated.
  EXPECT_EQ(first_difference(sent, hex(pcl_header("1", "1198", "1648") + raster + "FF 00 0C")), "");
}

}  // namespace
