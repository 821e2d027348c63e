// The registry's printers read a stream as the jobs it holds: a page per job, given out as the
// next job begins, offsets counted from the stream's start, and a stream of one job read as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers/registry.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

// Two jobs of each printer's own language, small enough to write out: each its one dot or sample
// where the colour says.
struct TwoJobs {
  const char* module;
  PageSetup setup;
  const char* first;
  const char* second;
  int x, y;  // where the first job's dot is; the second job has its dot one column right
};

const TwoJobs kTwoJobs[] = {
    {"drv_jx730", {16, 4, 180, 180}, "1B 'I' 30 '001' 80 1B 'A'", "1B 'I' 30 '001' 40 1B 'A'", 0, 0},
    {"drv_band4i", {16, 4, 120, 120}, "1B 'I' 30 '001' 80 1B 'A'", "1B 'I' 30 '001' 40 1B 'A'", 0, 0},
    {"drv_paintjet", {16, 4, 180, 180}, "1B '*t180R' 1B '*r0A' 1B '*b1W' 80 1B '*rB' 1B 'E'",
     "1B '*t180R' 1B '*r0A' 1B '*b1W' 40 1B '*rB' 1B 'E'", 0, 0},
    {"drv_dotmatrix", {16, 8, 120, 72}, "1B '@' 1B 'L' 01 00 80 0C", "1B '@' 1B 'L' 02 00 00 80 0C", 0, 0},
    {"drv_sep300_ascii", {32, 4, 300, 300, 1}, "1B 'Z' 1B 'N' '01' 1B 'I' '0' '0000' '0000' '001' '0001' 80 1B 'P' '4'",
     "1B 'Z' 1B 'N' '01' 1B 'I' '0' '0000' '0000' '001' '0001' 40 1B 'P' '4'", 0, 0},
    {"drv_s5232", {16, 4, 300, 300, 1}, "1B 34 00 01 81 80 1B 03", "1B 34 00 01 81 40 1B 03", 0, 0},
    {"drv_orvane", {32, 4, 300, 300}, "9B 50 00 04 00 01 24 00  80 00 00 00  04", "9B 50 00 04 00 01 24 00  40 00 00 00  04", 0, 0},
};

TEST(JobSequence, TwoJobsOfEveryLanguageAreTwoPages) {
  for (const TwoJobs& c : kTwoJobs) {
    SCOPED_TRACE(c.module);
    auto alone = make_job_printer(c.module, c.setup);
    const Page first = print(*alone, bytes_of(c.first));
    ASSERT_FALSE(alone->error()) << describe(*alone->error());
    ASSERT_EQ(colour_at(first, c.x, c.y), black);

    // Whatever pieces the stream comes in, the first page is out once the second job begins.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{0}}) {
      auto printer = make_virtual_printer(c.module, c.setup);
      const std::vector<std::uint8_t> one = bytes_of(c.first), two = bytes_of(c.second);
      std::vector<std::uint8_t> both = one;
      both.insert(both.end(), two.begin(), two.end());
      std::vector<Page> pages;
      const std::size_t step = piece ? piece : both.size();
      for (std::size_t at = 0; at < both.size(); at += step) {
        printer->write(both.data() + at, std::min(step, both.size() - at));
        while (auto page = printer->take_page()) pages.push_back(std::move(*page));
        if (at + step <= one.size()) {
          EXPECT_TRUE(pages.empty()) << "a page out before its job ended";
        }
      }
      for (auto& page : printer->finish_pages()) pages.push_back(std::move(page));
      ASSERT_FALSE(printer->error()) << describe(*printer->error());
      EXPECT_TRUE(printer->warnings().empty());
      ASSERT_EQ(pages.size(), 2u) << "pieces of " << piece;
      EXPECT_EQ(pages[0].rgb, first.rgb);
      EXPECT_EQ(colour_at(pages[1], c.x, c.y), white);
      EXPECT_EQ(colour_at(pages[1], c.x + 1, c.y), black);
    }
  }
}

TEST(JobSequence, AStreamOfOneJobReadsAsThePrinterOfOneJob) {
  for (const TwoJobs& c : kTwoJobs) {
    SCOPED_TRACE(c.module);
    auto alone = make_job_printer(c.module, c.setup);
    auto sequence = make_virtual_printer(c.module, c.setup);
    const Page a = print(*alone, bytes_of(c.first));
    const Page b = print(*sequence, bytes_of(c.first));
    EXPECT_EQ(a.rgb, b.rgb);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(sequence->finish_pages().empty()) << "the page was given out by finish";
  }
}

TEST(JobSequence, BytesAfterTheCardPrintersEndCodeThatPartFromAPageHeaderAreALine) {
  // 04 9B 50 looks like the end of the job and the next one's page header until the 11.
  const PageSetup setup{32, 4, 300, 300};
  for (const char* stream : {"9B 50 00 04 00 01 24 00  04 9B 50 11  04", "9B 50 00 04 00 01 24 00  04 9B 50 00 04 00 01 08"}) {
    SCOPED_TRACE(stream);
    auto alone = make_job_printer("drv_orvane", setup);
    auto sequence = make_virtual_printer("drv_orvane", setup);
    const Page a = print(*alone, bytes_of(stream));
    const Page b = print(*sequence, bytes_of(stream));
    EXPECT_EQ(a.rgb, b.rgb);
    ASSERT_EQ(alone->error().has_value(), sequence->error().has_value());
    if (alone->error()) {
      EXPECT_EQ(alone->error()->offset, sequence->error()->offset);
      EXPECT_EQ(alone->error()->message, sequence->error()->message);
    }
    EXPECT_TRUE(sequence->finish_pages().empty());
  }
}

TEST(JobSequence, ErrorsAndWarningsOfALaterJobCountFromTheStreamsStart) {
  // The second tek job breaks its request's checksum; the first is whole.
  const PageSetup setup{8, 6, 160, 160};
  const std::string job = "14 D9 C0 80 82 C0 80 81 C2 C0 81 C1 80 A0 CD C1 C0 C3 C1 C1 C0 C3 C9 95 82";
  std::vector<std::uint8_t> request = bytes_of(job);
  unsigned sum = 0;
  for (std::uint8_t b : request) sum += b;
  request.push_back(static_cast<std::uint8_t>((sum & 0x7F) | 0x80));
  request.push_back(0x02);
  std::vector<std::uint8_t> stream = request;
  for (std::uint8_t b : bytes_of("FF 00 00 00 FF 00 02 01")) stream.push_back(b);
  const std::size_t second = stream.size();
  std::vector<std::uint8_t> broken = request;
  broken[broken.size() - 2] ^= 0x01;
  stream.insert(stream.end(), broken.begin(), broken.end());

  auto printer = make_virtual_printer("drv_tek4693", setup);
  printer->write(stream.data(), stream.size());
  ASSERT_TRUE(printer->error());
  EXPECT_EQ(printer->error()->offset, second + broken.size() - 1) << describe(*printer->error());
  EXPECT_NE(printer->error()->message.find("checksum"), std::string::npos);
  const auto page = printer->take_page();
  ASSERT_TRUE(page);
  EXPECT_EQ(colour_at(*page, 2, 0), red);
}

TEST(JobSequence, WhatFollowsAJobButPrintsNothingIsNoPage) {
  // Ghostscript's dot-matrix stream ends with a reset after its form feed; a wake-up byte may
  // follow a packet job.
  const TwoJobs& dotmatrix = kTwoJobs[3];
  auto printer = make_virtual_printer(dotmatrix.module, dotmatrix.setup);
  print(*printer, bytes_of(std::string(dotmatrix.first) + " 1B '@'"));
  EXPECT_FALSE(printer->error());
  EXPECT_TRUE(printer->finish_pages().empty());

  // Bytes after the end that no job begins with are still refused where they stand.
  auto sep = make_virtual_printer("drv_sep200_1600", PageSetup{.page_width = 2592, .page_height = 8, .pass_count = 4});
  const std::vector<Page> pages = [&] {
    const std::vector<std::uint8_t> s = bytes_of("02 04 04");
    sep->write(s.data(), s.size());
    return sep->finish_pages();
  }();
  ASSERT_TRUE(sep->error());
  EXPECT_EQ(sep->error()->offset, 2u);
  EXPECT_NE(sep->error()->message.find("after the end of the page"), std::string::npos);
}

}  // namespace
}  // namespace printers
