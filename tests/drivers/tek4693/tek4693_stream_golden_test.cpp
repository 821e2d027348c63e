// drv_tek4693 call by call, with every byte written out: what Describe publishes and each paper
// entry, whole packet streams of tiny pictures (start code, image header, blank lines above and
// below, interleaved packets, end code), the sample depths and tone settings, the strobe pulse,
// and a printer that stops the transfer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/module_images.h"
#include "tests/support/job_calls.h"
#include "tests/support/single_pass_host.h"

namespace {

using namespace driver;
using namespace single_pass_test;
using test_support::first_difference;

// `count` white packet lines of `width` pixels: three FF samples a pixel and the line end.
std::string white_lines(int width, int count) {
  // FF*n stands for n bytes of FF: width 5 gives FF*15 and then 02, sixteen bytes a line. The
  // trailing space lets lines be joined to each other and to what follows; a count of 0 gives an
  // empty string.
  std::string one = "FF*" + std::to_string(3 * width) + " 02 ";
  std::string out;
  for (int i = 0; i < count; ++i) out += one;
  return out;
}

TEST(Tek4693GoldenDescribe, PublishesExactlyItsGroupsAndLeavesThePositionsAlone) {
  SinglePassHost host(drv_tek4693_image());
  // Every byte starts as FF, so a field that Describe leaves alone can be told from one it sets to
  // zero.
  host.block.fill(0xFF);
  host.pc.machine.console.text.clear();
  ASSERT_EQ(host.call(DriverFunction::Describe), 1);
  EXPECT_EQ(host.pc.console(), std::string("Driver for Tektronix 4693D installed\n\r"));
  EXPECT_TRUE(host.pc.sent().empty());

  const DriverBlock b = host.block.view();
  const std::uint8_t* raw = host.block.bytes();
  EXPECT_EQ(b.x_resolution(), 139);
  EXPECT_EQ(b.y_resolution(), 139);
  EXPECT_EQ(b.page_width(), 1130);
  EXPECT_EQ(b.page_height(), 1154);
  EXPECT_EQ(b.pass_count(), 1);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(raw[block_offset::x_position + i], 0xFF) << "positions are not used, byte " << i;

  struct List {
    const char* name;
    OptionList list;
    std::uint8_t kind;
    std::int8_t selection;
    std::vector<std::string> texts;
  };
  const List lists[] = {
      {"dither", b.dither_options(), 0, 0, {"No dither selection available."}},
      {"colour", b.color_options(), 1, 2, {"Greyscale output", "3-color output", "4-color output"}},
      {"status", b.status_messages(), 2, 0, {"Sending image."}},
      {"paper", b.paper_sizes(), 0x3D, 0,
       {"A size       8.5x11 inches", "Legal size   8.5x14 inches", "A4 size      210x297 mm", "Special size 210x356 mm"}},
  };
  for (const List& l : lists) {
    EXPECT_EQ(l.list.kind(), l.kind) << l.name;
    EXPECT_EQ(l.list.selection(), l.selection) << l.name;
    // The count is asserted, not just expected, because the loop below indexes the texts by the
    // expected length. A text that could not be read is an empty optional and compares unequal to
    // any string.
    ASSERT_EQ(l.list.count(), l.texts.size()) << l.name;
    const auto texts = read_list_texts(host.pc.machine.memory, l.list);
    for (std::size_t i = 0; i < l.texts.size(); ++i) EXPECT_EQ(texts[i], l.texts[i]) << l.name << " entry " << i;
  }
  struct Setting {
    const char* name;
    NumericSetting setting;
    std::uint8_t kind;
    std::int8_t value;
    std::uint8_t minimum, maximum;
  };
  const Setting settings[] = {
      {"black_level", b.black_level(), 2, 0, 0, 0},
      {"contrast", b.contrast(), 1, 0, 0, 99},
      {"brightness", b.brightness(), 1, 0, 0, 99},
      {"device_setting", b.device_setting(), 1, 1, 1, 63},
  };
  for (const Setting& s : settings) {
    EXPECT_EQ(s.setting.kind(), s.kind) << s.name;
    EXPECT_EQ(s.setting.value(), s.value) << s.name;
    EXPECT_EQ(s.setting.minimum(), s.minimum) << s.name;
    EXPECT_EQ(s.setting.maximum(), s.maximum) << s.name;
  }
}

TEST(Tek4693GoldenDescribe, UnknownFunctionCodesSayItAndLeaveTheBlockAsPassed) {
  SinglePassHost host(drv_tek4693_image());
  for (std::uint16_t code : {7, 0x8000, 0xFFFF}) {
    host.pc.machine.console.text.clear();
    // The code goes into the block before the snapshot is taken, so it is the same in both copies
    // and any difference comes from the call.
    host.block.view().set_function_code(code);
    const Bytes before(host.block.bytes(), host.block.bytes() + 74);
    EXPECT_EQ(host.block.call(host.module, static_cast<DriverFunction>(code)), 0) << code;
    EXPECT_EQ(host.pc.console(), std::string("\nerror in function number\n")) << code;
    EXPECT_EQ(Bytes(host.block.bytes(), host.block.bytes() + 74), before) << code;
  }
  // No job has begun here: NextPass still answers 1, and neither call sends a byte.
  EXPECT_EQ(host.call(DriverFunction::Reserved4), 0);
  EXPECT_EQ(host.call(DriverFunction::NextPass), 1);
  EXPECT_TRUE(host.pc.sent().empty());
}

TEST(Tek4693GoldenDescribe, EachPaperEntrySetsItsPageAndResolution) {
  struct Case {
    std::int8_t entry;
    std::int16_t result, page_width, page_height, resolution;
  };
  // Entries outside 0..3 change nothing: the page of the entry before stays.
  const Case cases[] = {{1, 1, 998, 1308, 122}, {2, 1, 1070, 1220, 129}, {3, 1, 983, 1328, 118},
                        {4, 0, 983, 1328, 118}, {-1, 0, 983, 1328, 118}, {0, 1, 1130, 1154, 139}};
  // One host serves all the cases, so their order matters: entries 4 and -1 are refused and must
  // still show the page of entry 3 before them. Entry 0 comes last to show that a valid choice
  // works again after the refusals.
  SinglePassHost host(drv_tek4693_image());
  for (const Case& c : cases) {
    host.block.view().paper_sizes().set_selection(c.entry);
    EXPECT_EQ(host.call(DriverFunction::SelectPaper), c.result) << int(c.entry);
    const DriverBlock b = host.block.view();
    EXPECT_EQ(b.page_width(), c.page_width) << int(c.entry);
    EXPECT_EQ(b.page_height(), c.page_height) << int(c.entry);
    EXPECT_EQ(b.x_resolution(), c.resolution) << int(c.entry);
    EXPECT_EQ(b.y_resolution(), c.resolution) << int(c.entry);
  }
}

TEST(Tek4693GoldenStream, PacketStreamsOfTinyPictures) {
  struct Case {
    const char* what;
    Picture picture;
    Job job;
    std::int8_t device_value;
    std::string expected;
  };
  // Lines a page is page height times source lines over output height, rounded to nearest: 1154 *
  // 1 / 288 gives 4. What the picture leaves is split around it with the odd line above, so 1154 -
  // 3 = 1151 becomes 576 and 575. The scales agree with 32 times a printed pixel's width over its
  // height: 565 / 577 gives 31, 100 / 288 gives 11. The last header byte before 02 moves with the
  // sum of the others: raising 82 to 83 and 9F to A0 turns CB into CD.
  const Case cases[] = {
      {"2x2 filling page 0, four colours: 2 lines a page, scale 31, no blank lines; device value 63 sends nothing",
       planes({{{10, 20}, {30, 40}, {50, 60}}, {{1, 2}, {3, 4}, {5, 6}}}),
       {.output_width = 1130, .output_height = 1154, .color = 2}, 63,
       "05  14 D9 C0 80 82 C0 80 82 C2 C0 81 C1 80 9F CD C1 C0 C4 C1 C1 C0 C3 C9 95 82 CB 02 "
       "0A 1E 32 14 28 3C 02  01 03 05 02 04 06 02  01"},
      {"3x1 in greyscale at 300x288: 4 lines a page, scale 11, two blank lines above, one below, three samples a pixel",
       planes({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}),
       {.output_width = 300, .output_height = 288, .color = 0}, 1,
       "05  14 D9 C0 80 83 C0 80 84 C2 C0 81 C1 80 8B CD C1 C0 D3 C1 C1 C0 C3 C9 95 82 C9 02 " + white_lines(3, 2) +
           "01 04 07 02 05 08 03 06 09 02 " + white_lines(3, 1) + "01"},
      {"5x3 at 5x3 in three colours: 1154 lines a page, 576 blank above and 575 below",
       planes({{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
               {{9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}},
               {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}}),
       {.output_width = 5, .output_height = 3, .color = 1}, 1,
       "05  14 D9 C0 80 85 C0 92 82 C2 C0 81 C1 80 A0 CD C1 C0 C3 C1 C1 C0 C3 C9 95 82 E0 02 " + white_lines(5, 576) +
           "00*15 02 09*15 02 00*15 02 " + white_lines(5, 575) + "01"},
      {"paper entry 1 counts its own page height: 3 lines a page for 1 line at 500",
       planes({{{0xAA, 0xBB}, {0xCC, 0xDD}, {0xEE, 0x11}}}),
       {.output_width = 998, .output_height = 500, .color = 2, .paper = 1}, 1,
       "05  14 D9 C0 80 82 C0 80 83 C2 C0 81 C1 80 A0 CD C1 C0 C4 C1 C1 C0 C3 C9 95 82 CD 02 " + white_lines(2, 1) +
           "AA CC EE BB DD 11 02 " + white_lines(2, 1) + "01"},
  };
  for (const Case& k : cases) {
    SinglePassHost host(drv_tek4693_image());
    // The choice has to be applied before the job because the page height it sets enters the line
    // count: entry 1 has 1308, and 1308 / 500 = 2.6 rounds to 3.
    if (k.job.paper != 0) {
      host.block.view().paper_sizes().set_selection(k.job.paper);
      ASSERT_EQ(host.call(DriverFunction::SelectPaper), 1) << k.what;
    }
    host.block.view().device_setting().set_value(k.device_value);
    expect_job_sent(run_job(host, k.picture, k.job), hex(k.expected), k.what);
  }
}

TEST(Tek4693GoldenStream, APictureOnPageZeroIsCentredByBlankLines) {
  // 640 x 480 printed 1130 x 847: 654 lines a page, scale 32, 87 blank lines above and 87 below.
  SinglePassHost host(drv_tek4693_image());
  const Picture p = Picture::uniform(640, 480, 0x40, 0x80, 0xC0);
  std::string packet;
  // Samples go out pixel by pixel, one from each plane, and a single 02 closes the whole line.
  for (int i = 0; i < 640; ++i) packet += "40 80 C0 ";
  packet += "02 ";
  // Counts in the header are split into six-bit halves, each with 80 added: 640 = 10 * 64 + 0 is
  // 8A 80, and 654 = 10 * 64 + 14 is 8A 8E.
  std::string expected =
      "05  14 D9 C0 8A 80 C0 8A 8E C2 C0 81 C1 80 A0 CD C1 C0 C4 C1 C1 C0 C3 C9 95 82 EA 02 " + white_lines(640, 87);
  for (int y = 0; y < 480; ++y) expected += packet;
  expected += white_lines(640, 87) + "01";
  const JobRun r = run_job(host, p, {.output_width = 1130, .output_height = 847, .color = 2});
  EXPECT_EQ(r.begin, 1);
  EXPECT_EQ(r.end, 1);
  // The stream has 654 lines of 1921 bytes, so a failure reports the first difference instead of
  // printing both streams.
  EXPECT_EQ(first_difference(r.sent, hex(expected)), "");
}

TEST(Tek4693GoldenStream, SamplesThroughTheirDepthAndTheToneTable) {
  // One line of two pixels filling page 0: 1 line a page, scale 16, so the packet follows the header.
  const std::string header = "05  14 D9 C0 80 82 C0 80 81 C2 C0 81 C1 80 90 CD C1 C0 C4 C1 C1 C0 C3 C9 95 82 BB 02 ";
  struct Case {
    const char* what;
    Picture picture;
    std::int16_t bits;
    std::int8_t contrast, brightness;
    std::string packet;
  };
  // Pictures are written plane by plane but packets pixel by pixel, so the first samples of the
  // three planes come first. Five-bit samples become v * 255 / 31 cut to a whole number: 12 gives
  // 98, which is 62. At contrast 50 the values fit (v - 64) * 255 / 127 rounded: 100 gives 72,
  // which is 48. Brightness 99 lifts dark values most, 10 to 109 but 200 only to 243, while 0 and
  // 255 stay put.
  const Case cases[] = {
      {"5-bit samples spread evenly: 12 gives 98, 13 gives 106, 30 gives 246",
       planes({{{12, 13}, {0, 31}, {1, 30}}}), 5, 0, 0, "62 00 08 6A FF F6 02"},
      {"4-bit samples are sent as they come", planes({{{15, 1}, {7, 0}, {3, 9}}}), 4, 0, 0, "0F 07 03 01 00 09 02"},
      {"contrast 50: 64 and below black, 191 and up white, stretched between",
       planes({{{64, 65}, {100, 128}, {190, 191}}}), 8, 50, 0, "00 48 FD 02 81 FF 02"},
      {"brightness 99 lifts along the curve; light value 1 falls to 0",
       planes({{{1, 2}, {10, 200}, {0, 255}}}), 8, 0, 99, "00 6D 00 20 F3 FF 02"},
  };
  for (const Case& k : cases) {
    SinglePassHost host(drv_tek4693_image());
    // Only depth and tone change between cases; the geometry is the same, which is why one header
    // serves them all.
    const JobRun r = run_job(host, k.picture,
                             {.output_width = 1130, .output_height = 1154, .color = 2, .bits = k.bits,
                              .contrast = k.contrast, .brightness = k.brightness});
    EXPECT_EQ(first_difference(r.sent, hex(header + k.packet + " 01")), "") << k.what;
  }
}

TEST(Tek4693GoldenStream, EveryByteGoesOutWithOneStrobePulse) {
  SinglePassHost host(drv_tek4693_image());
  const Picture p = planes({{{0x11}, {0x22}, {0x33}}});
  // The job is begun outside the measured call, so the header's port writes are not among those
  // compared.
  ASSERT_EQ(host.begin(p, {.output_width = 1130, .output_height = 1154, .color = 2}), 1);
  // Four bytes are expected, the three samples and the line end. 1D and 1C differ only in bit 0,
  // the strobe bit of the parallel port's control register.
  EXPECT_EQ(port_writes_of_line(host, p.lines[0]), strobed(host.pc.port.base(), {0x11, 0x22, 0x33, 0x02}, 0x1D, 0x1C));
}

TEST(Tek4693GoldenStream, APrinterThatCannotTakeBytesStopsTheTransferAndFailsTheCall) {
  struct Case {
    const char* what;
    platform::PrinterCondition condition;
  };
  const Case cases[] = {
      {"out of paper", platform::PrinterCondition::out_of_paper()},
      {"off line", platform::PrinterCondition::off_line()},
      {"in error while ready", platform::PrinterCondition::io_error()},
      {"in error while busy", {.busy = true, .error = true}},
  };
  // 1 line of 1 pixel at 1 x 385: 3 lines a page, one blank line above and one below.
  const Picture p = planes({{{0x10}, {0x20}, {0x30}}});
  // 1154 / 385 is just under 3 and rounds up to it. The blank line below matters: it gives EndJob
  // something to send besides the end code.
  const Job j{.output_width = 1, .output_height = 385, .color = 2};
  for (const Case& k : cases) {
    {
      // Before the start code: nothing goes out. EndJob still tries the blank line below and fails.
      SinglePassHost host(drv_tek4693_image());
      host.pc.clear();
      // The condition is set before the job begins, so the very first byte already meets it.
      host.pc.printer.set_idle(k.condition);
      EXPECT_EQ(host.begin(p, j), 0) << k.what;
      EXPECT_EQ(host.call(DriverFunction::EndJob), 0) << k.what;
      EXPECT_TRUE(host.pc.sent().empty()) << k.what << ": " << test_support::hex(host.pc.sent());
    }
    {
      // In the packet: the status before the first sample and after it are fine, the one after
      // the second stops the line there.
      SinglePassHost host(drv_tek4693_image());
      host.pc.clear();
      ASSERT_EQ(host.begin(p, j), 1) << k.what;
      // Begin has already sent the start code, the image header and the blank line above, so the
      // count is taken here to measure the packet alone.
      const std::size_t header_bytes = host.pc.sent().size();
      // The two scripted answers are used up before the idle condition set next applies. Changing
      // the 2 moves the point where the line breaks off.
      host.pc.printer.script(platform::PrinterCondition::ready(), 2);
      host.pc.printer.set_idle(k.condition);
      EXPECT_EQ(host.put_line(p.lines[0]), 0) << k.what;
      // Only 10 and 20 went out; the sample 30 and the line end 02 were never sent.
      EXPECT_EQ(host.pc.sent().size(), header_bytes + 2) << k.what;
      // With the printer ready again, EndJob can finish the page although the picture line was cut
      // short.
      host.pc.printer.set_idle(platform::PrinterCondition::ready());
      EXPECT_EQ(host.call(DriverFunction::EndJob), 1) << k.what << ": the blank line below and the end code";
      const Bytes& sent = host.pc.sent();
      // The last five bytes are one white line of a single pixel, FF FF FF 02, and the end code
      // 01.
      EXPECT_EQ(Bytes(sent.end() - 5, sent.end()), hex("FF FF FF 02 01")) << k.what;
    }
  }
}

}  // namespace
