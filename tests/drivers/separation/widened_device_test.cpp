// Separation devices that use what today's six members leave at their defaults: page headers
// computed from the job in ASCII decimal and in 16-bit words, lines of exactly image_bytes bytes,
// the polled BIOS channel, commands longer than four bytes, a halftone of the module's own and
// error rows re-seeded at every pass switch and at EndJob.
#include <gtest/gtest.h>

#include "drivers/separation/frame.h"
#include "tests/drivers/separation/separation_rig.h"
#include "tests/support/test_pc.h"

namespace {

using namespace separation;
using separation_test::Bytes;
using separation_test::Rig;
using test_support::bytes_of;
using test_support::first_difference;

// Every byte of a raster line is the carry the error rows hold at the first dot, so a test sees
// when the frame seeds them.
constexpr auto kShowErrorRow = hooks
    .own_halftone([](auto& s, const LineWalk&, const auto& out) -> std::int16_t {
      for (std::uint16_t i = 0; i < s.job.image_bytes; ++i)
        if (!out(s.error_rows.current[1])) return 0;
      return 1;
    });

constexpr PageHeader kNumbers{.pieces = {decimal(JobValue::ink, 1), decimal(JobValue::y_position, 4),
                                         decimal(JobValue::x_position, 4), decimal(JobValue::image_bytes, 3),
                                         decimal(JobValue::image_lines, 4)},
                              .count = 5};

constexpr SeparationDevice kDecimalDevice{
    .module = "sep_decimal_test",
    .printer = "test",
    .papers = {{{kPaperA, {.height_256 = 2816, .width_256 = 2176, .height_dots = 3300, .width_dots = 2550}}}},
    .halftones = {{{"Newsprint dither.", HalftoneKind::newsprint},
                   {"Diffusion dither.", HalftoneKind::diffusion},
                   {"Own dither.", HalftoneKind::own}}},
    .halftone_count = 3,
    .channel = SeparationChannel::polled_bios,
    .framing = LineFraming::exact,
    .error_row_bytes = 64,
    .error_seed = {.used = true, .even = 0x81, .odd = 0x80},
    .page_start = cmd({0x1B, 'Z', 0x1B, 'N', '0', '1', 0x1B, 'I'}),
    .page_header = kNumbers,
    .pass_switch = cmd({0x1B, 'I'}),
    .pass_header = kNumbers,
    .page_end = cmd({0x1B, 'P', '4', 0x0D, 0x0A, 0x0C}),
};

constexpr SeparationDevice kWordDevice{
    .module = "sep_word_test",
    .printer = "test",
    .form = driver::BlockForm::Earlier,
    .papers = {{{kPaperA, {.height_256 = 2404, .width_256 = 1965, .height_dots = 1908, .width_dots = 1560}}}},
    .channel = SeparationChannel::polled_bios,
    .framing = LineFraming::exact,
    .error_row_bytes = 64,
    .page_header = {.pieces = {word(JobValue::x_position, NumberForm::word_le, cmd({0x1B, '4'})),
                               word(JobValue::image_lines), word(JobValue::y_position), word(JobValue::image_bits),
                               word(JobValue::image_dots, NumberForm::word_be)},
                    .count = 5},
};

struct Job {
  int source_width, source_height, output_width, output_height, color, dither;
  std::int16_t x, y;
};

Bytes print(const driver::ModuleImage& image, const Job& j, int jobs = 1) {
  Rig rig(image);
  Bytes all;
  for (int n = 0; n < jobs; ++n) {
    rig.describe_for(j.source_width, j.source_height, j.output_width, j.output_height, j.color, j.dither);
    rig.b().set_x_position(j.x);
    rig.b().set_y_position(j.y);
    const Bytes line = separation_test::uniform_line(j.source_width, 0x40, 0x80, 0xC0);
    EXPECT_TRUE(rig.run_job(std::vector<Bytes>(static_cast<std::size_t>(j.source_height), line)));
    const Bytes sent = rig.sent();
    all.insert(all.end(), sent.begin(), sent.end());
  }
  return all;
}

TEST(WidenedSeparationDevice, HeadersCarryTheJobInDecimalAndTheErrorRowsAreSeededAtEveryPassSwitch) {
  const Bytes sent = print(separation_module_image<kDecimalDevice, kShowErrorRow>(),
                           {.source_width = 16, .source_height = 2, .output_width = 16, .output_height = 3,
                            .color = 1, .dither = 2, .x = 12, .y = 345});
  // Three passes (yellow, magenta, cyan) of three raster lines of two bytes; the first pass finds
  // the rows as loaded (0), every later pass the seed (0x80 at the odd position 1).
  const std::string numbers = " '0345' '0012' '002' '0003'";
  const Bytes expected = bytes_of("1B 5A 1B 4E '01' 1B 49 '1'" + numbers + " 00 00 00 00 00 00" +  //
                                  " 1B 49 '2'" + numbers + " 80 80 80 80 80 80" +                     //
                                  " 1B 49 '3'" + numbers + " 80 80 80 80 80 80" +                     //
                                  " 1B 50 34 0D 0A 0C");
  EXPECT_EQ(first_difference(sent, expected), "");
}

TEST(WidenedSeparationDevice, EndJobSeedsTheRowsForTheNextJob) {
  const Bytes sent = print(separation_module_image<kDecimalDevice, kShowErrorRow>(),
                           {.source_width = 8, .source_height = 1, .output_width = 8, .output_height = 1,
                            .color = 0, .dither = 2, .x = 0, .y = 0},
                           2);
  const std::string grey_pass = "1B 5A 1B 4E '01' 1B 49 '0' '0000' '0000' '001' '0001'";
  EXPECT_EQ(first_difference(sent, bytes_of(grey_pass + " 00  1B 50 34 0D 0A 0C " + grey_pass +
                                            " 80  1B 50 34 0D 0A 0C")),
            "");
}

TEST(WidenedSeparationDevice, HeadersCarryTheJobInWordsAndLinesAreExactlyImageBytes) {
  const Bytes sent = print(separation_module_image<kWordDevice>(),
                           {.source_width = 20, .source_height = 2, .output_width = 20, .output_height = 2,
                            .color = 0, .dither = 0, .x = 0x0102, .y = 7});
  // One grey pass: the header, then two lines of three bytes each, nothing before or after them.
  const Bytes header = bytes_of("1B 34  02 01  02 00  07 00  18 00  00 14");
  ASSERT_EQ(sent.size(), header.size() + 2 * 3);
  EXPECT_EQ(first_difference(Bytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(header.size())), header),
            "");
}

TEST(WidenedSeparationDevice, ThePolledBiosChannelAbandonsOnEscAfterATimeOut) {
  Rig rig(separation_module_image<kWordDevice>());
  rig.describe_for(8, 1, 8, 1, 0, 0);
  ASSERT_EQ(rig.call(driver::DriverFunction::BeginJob), 1);
  rig.pc.printer.busy_for(0x10000);
  rig.pc.machine.keyboard.press(platform::kEsc);
  EXPECT_EQ(rig.call(driver::DriverFunction::NextPass), 0);
  EXPECT_TRUE(rig.sent().empty());
  EXPECT_EQ(rig.pc.console(), "\x1B") << "DOS echoes the Esc; an abandoned wait rings no bell";
}

// A page start that only sets the control register, a byte after every pass switch and an end of
// the module's own, on the port channel.
constexpr auto kOwnPassEnds = hooks
    .page_start([](auto&, const auto& out) -> std::int16_t {
      out.port.control(0x0C);
      return 1;
    })
    .pass_switched([](auto&, const auto& out) -> std::int16_t { return out(0x99); })
    .page_end([](auto&, const auto& out) -> std::int16_t { return out(0x1B) && out(0x03); });

constexpr SeparationDevice kOwnEndsDevice{
    .module = "sep_own_ends_test",
    .printer = "test",
    .papers = {{{kPaperA, {.height_256 = 2816, .width_256 = 2176, .height_dots = 3300, .width_dots = 2550}}}},
    .framing = LineFraming::exact,
    .error_row_bytes = 64,
    .page_start = cmd({0x11}),  // replaced by the hook
    .pass_switch = cmd({0x0B}),
    .page_end = cmd({0x0C}),  // replaced by the hook
};

TEST(WidenedSeparationDevice, HooksTakeOverThePageStartAndEndAndFollowEveryPassSwitch) {
  Rig rig(separation_module_image<kOwnEndsDevice, kOwnPassEnds>());
  std::vector<platform::PortWrite> trace;
  rig.describe_for(8, 1, 8, 1, 1, 0);
  rig.pc.port.trace = &trace;
  ASSERT_TRUE(rig.run_job({separation_test::uniform_line(8, 0xFF, 0xFF, 0xFF)}));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front(), (platform::PortWrite{0x37A, 0x0C})) << "the page start writes the control register only";
  // Three passes of one white line (no ink: 00), two pass switches each followed by the hook's byte.
  EXPECT_EQ(first_difference(rig.sent(), bytes_of("00  0B 99 00  0B 99 00  1B 03")), "");
}

}  // namespace
