/*
 * Checks the byte streams of the two band4 modules for whole jobs and for calls made one at a
 * time. Expected output is built from pieces, four records per printed line in the order black,
 * plane 1, plane 2, plane 0, with a band end after four dot rows or at EndJob. Where the data does
 * not matter, the stream is reduced to its record codes so that order and band ends can be read
 * from a short string. Screen position, band position and noise each have their own lifetime, and
 * separate tests show what NextPass, EndJob and a new job do to them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>

#include "tests/drivers/band4/band4_host.h"

using namespace driver;
using namespace band4_test;
using test_support::first_difference;

namespace {

class Band4Stream : public testing::TestWithParam<Band4Module> {
 protected:
  // The stream as its record codes, with 'E' for every band end.
  static std::string codes_of(const Bytes& s) {
    const Band4Module& m = GetParam();
    const Bytes end = hex(m.band_end);
    const std::size_t header = hex(std::string(m.record_start) + " 30 " + m.record_count).size();
    std::string codes;
    // The index stays on the start of a record or band end because the data bytes are skipped as a
    // block. A data byte that happens to equal 1B is therefore not taken for a command.
    for (std::size_t i = 0; i < s.size();) {
      if (std::equal(end.begin(), end.end(), s.begin() + static_cast<long>(i))) {
        codes += 'E';
        i += end.size();
      } else {
        // Both modules begin a record with two bytes, so the code is the third.
        codes += static_cast<char>(s[i + 2]);
        i += header + 128;
      }
    }
    return codes;
  }
};

TEST_P(Band4Stream, LinesOfEachHalftone) {
  const std::string E = kEmptyRow;
  // Joins the printed lines of a case and adds the closing band end, which saves repeating it in
  // the table. It suits jobs of one to three printed lines, whose band is still open at EndJob.
  auto lines = [](std::initializer_list<std::vector<Piece>> parts) {
    std::vector<Piece> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    out.push_back(band_end());  // from EndJob: every case leaves a band open
    return out;
  };
  Picture black_then_white{8, 2, {}};
  black_then_white.lines = {Picture::uniform(8, 1, 0, 0, 0).lines[0], Picture::uniform(8, 1, 255, 255, 255).lines[0]};
  struct Case {
    const char* what;
    Picture picture;
    Job job;
    std::vector<Piece> expected;
  };
  // In the random case the ink is 255 - 127 = 128 and the first noise bytes are 179, 100 and 94
  // for planes 0, 1 and 2. Plane 0 reaches 307, prints and keeps 51, while the others reach 228
  // and 222 and print nothing. On the repeat plane 0 makes 179, and planes 1 and 2 make 356 and
  // 350 and print.
  const Case cases[] = {
      {"newsprint, white: every record carries 128 zero bytes; 1:1 prints the first line twice",
       Picture::uniform(8, 2, 255, 255, 255),
       {.output_width = 8, .output_height = 2, .dither = 0},
       lines({line(0, E, E, E, E), line(1, E, E, E, E), line(2, E, E, E, E)})},
      {"newsprint, all three inks at level 15 print black only, across the 12 dots of the picture",
       Picture::uniform(12, 1, 0, 0, 0),
       {.output_width = 12, .output_height = 1, .dither = 0},
       lines({line(0, "FF F0 00*126", E, E, E), line(1, "FF F0 00*126", E, E, E)})},
      {"newsprint, grey 128 (level 7) through each ink's cell at screen rows 0, 1, 2; black where all three meet",
       Picture::uniform(8, 2, 128, 128, 128),
       {.output_width = 8, .output_height = 2, .dither = 0},
       lines({line(0, E, "22 00*127", E, "22 00*127"), line(1, "66 00*127", E, "88 00*127", "88 00*127"),
              line(2, "66 00*127", "11 00*127", "11 00*127", E)})},
      {"the ink of plane 0 goes to the fourth record",
       Picture::uniform(8, 1, 0, 255, 255),
       {.output_width = 8, .output_height = 1, .dither = 0},
       lines({line(0, E, E, E, "FF 00*127"), line(1, E, E, E, "FF 00*127")})},
      {"the ink of plane 1 goes to the second record",
       Picture::uniform(8, 1, 255, 0, 255),
       {.output_width = 8, .output_height = 1, .dither = 0},
       lines({line(0, E, "FF 00*127", E, E), line(1, E, "FF 00*127", E, E)})},
      {"the ink of plane 2 goes to the third record",
       Picture::uniform(8, 1, 255, 255, 0),
       {.output_width = 8, .output_height = 1, .dither = 0},
       lines({line(0, E, E, "FF 00*127", E), line(1, E, E, "FF 00*127", E)})},
      {"1:1 down: the first source line twice, then the second once",
       black_then_white,
       {.output_width = 8, .output_height = 2, .dither = 0},
       lines({line(0, "FF 00*127", E, E, E), line(1, "FF 00*127", E, E, E), line(2, E, E, E, E)})},
      {"random, ink 128 on the first noise since load: plane 0 overflows on the first line, planes 1 and 2 on "
       "the repeat, which goes on from the noise the first line left",
       Picture::uniform(1, 1, 127, 127, 127),
       {.output_width = 1, .output_height = 1, .dither = 1},
       lines({line(0, E, E, E, "80 00*127"), line(1, E, "80 00*127", "80 00*127", E)})},
  };
  for (const auto& k : cases) {
    // A new module for each case puts the noise generator back at its seed, which the random case
    // depends on.
    Band4Host host(GetParam());
    EXPECT_EQ(first_difference(host.print(k.picture, k.job), stream(GetParam(), k.expected)), "") << k.what;
  }
}

TEST_P(Band4Stream, BandsCloseAfterTheFourthDotRowAndAtEndJob) {
  struct Case {
    int source_height, output_height;
    const char* from_put_line;
    const char* from_end_job;
  };
  // Four codes make one printed line: 048< is dot row 0, 159= row 1, 26:> row 2 and 37;? row 3. At
  // 1:1 the first line is doubled, so three source lines already fill a band and four start a
  // second one.
  const Case cases[] = {
      {4, 4, "048<159=26:>37;?E048<", "E"},  // five printed lines
      {3, 3, "048<159=26:>37;?E", ""},       // a full band: EndJob sends nothing
      {1, 1, "048<159=", "E"},
      {1, 2, "048<159=26:>", "E"},  // one source line printed three times
  };
  for (const auto& k : cases) {
    Band4Host host(GetParam());
    const Picture p = Picture::uniform(16, k.source_height, 10, 20, 30);
    ASSERT_EQ(host.begin(p, {.output_width = 16, .output_height = k.output_height, .dither = 0}), 1);
    for (const Bytes& l : p.lines) ASSERT_EQ(host.put_line(l), 1);
    EXPECT_EQ(codes_of(host.pc.sent()), k.from_put_line) << k.source_height << " -> " << k.output_height;
    host.pc.clear();
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
    EXPECT_EQ(codes_of(host.pc.sent()), k.from_end_job) << k.source_height << " -> " << k.output_height;
    // A second EndJob with no lines in between must stay silent, which shows that the first one
    // marked the band as closed.
    host.pc.clear();
    EXPECT_EQ(host.call(DriverFunction::EndJob), 1);
    EXPECT_EQ(codes_of(host.pc.sent()), "") << "a band is closed once";
  }
}

// The screen row and the dot row of the band are separate counters, and NextPass resets the first
// alone.
TEST_P(Band4Stream, NextPassRestartsTheScreenAtRowZero) {
  // Grey 128 at half height: each call prints one line. Screen row 0 gives planes 1 and 0 the
  // byte 22 and no black; without the NextPass the second line would be at screen row 1.
  const Picture p = Picture::uniform(8, 2, 128, 128, 128);
  Band4Host host(GetParam());
  ASSERT_EQ(host.begin(p, {.output_width = 8, .output_height = 1, .dither = 0}), 1);
  ASSERT_EQ(host.put_line(p.lines[0]), 1);
  ASSERT_EQ(host.call(DriverFunction::NextPass), 1);
  ASSERT_EQ(host.put_line(p.lines[1]), 1);
  const std::string E = kEmptyRow;
  std::vector<Piece> expected = line(0, E, "22 00*127", E, "22 00*127");
  // The codes are those of dot row 1, since the band goes on, but the data is that of screen row 0
  // again.
  const std::vector<Piece> second = line(1, E, "22 00*127", E, "22 00*127");
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(first_difference(host.pc.sent(), stream(GetParam(), expected)), "");
}

TEST_P(Band4Stream, RandomJobsInARowDoNotRepeatTheirNoise) {
  const Picture p = Picture::mixed(40, 6);
  const Job job{.output_width = 60, .output_height = 9, .dither = 1};
  // One module prints two jobs without being reloaded; the other serves as a reference with the
  // generator still at its seed.
  Band4Host host(GetParam()), fresh(GetParam());
  const Bytes first = host.print(p, job);
  const Bytes second = host.print(p, job);
  EXPECT_EQ(first.size(), second.size());
  EXPECT_NE(first, second) << "the generator runs on from job to job";
  EXPECT_EQ(fresh.print(p, job), first) << "a freshly loaded module starts from the same seed";
}

TEST_P(Band4Stream, RandomReductionAcrossPrintsTheWholeOutputWidth) {
  // Fewer dots than source pixels makes the phase divisor 0; the walk still covers the line.
  Band4Host host(GetParam());
  // Black in all planes gives full ink, which prints every dot regardless of the noise. The three
  // inks then coincide and the dots appear in the black record.
  const Picture p = Picture::uniform(40, 3, 0, 0, 0);
  const Bytes sent = host.print(p, {.output_width = 30, .output_height = 3, .dither = 1});
  const std::size_t header = hex(std::string(GetParam().record_start) + " 30 " + GetParam().record_count).size();
  ASSERT_EQ(codes_of(sent), "048<159=26:>37;?E");
  for (int l = 0; l < 4; ++l) {
    // Four records make a line and the one band end comes after the fourth line, so black records
    // lie at even distances. The added header length skips to the data.
    const std::size_t black = static_cast<std::size_t>(l) * 4 * (header + 128) + header;
    int dots = 0;
    for (std::size_t i = 0; i < 128; ++i) dots += std::popcount(sent[black + i]);
    // The starting phase may cost the walk one dot, so 29 of the 30 are enough.
    EXPECT_GE(dots, 29) << "line " << l;
    // Thirty dots fit in the first four bytes, so anything from byte 4 on would be a dot beyond
    // the output width.
    for (std::size_t i = 4; i < 128; ++i) EXPECT_EQ(sent[black + i], 0) << "line " << l;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, Band4Stream, testing::Values(kBand4g, kBand4i), module_name);

}  // namespace
