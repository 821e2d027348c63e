// The direct-port family frame on its own: decimal numbers, the 5-bit samples, the acceptance of
// device_setting, and emit-then-test stepping with its limits.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/direct_port/frame.h"

namespace direct_port {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PutDecimal4, DigitsWithoutLeadingZeros) {
  const struct {
    std::uint16_t value;
    const char* digits;
  } cases[] = {{0, "0"}, {7, "7"}, {60, "60"}, {1005, "1005"}, {240, "240"}, {9999, "9999"}};
  for (const auto& c : cases) {
    std::string sent;
    // The lambda answers 1 for each byte, so a result of 1 means no digit was refused. The value 0
    // must still send one digit, and 1005 must keep its inner zeros.
    EXPECT_EQ(put_decimal4([&](std::uint8_t b) -> std::int16_t { sent += static_cast<char>(b); return 1; }, c.value), 1);
    EXPECT_EQ(sent, c.digits);
  }
}

TEST(PutDecimal4, StopsAtTheFirstFailedDigit) {
  int calls = 0;
  // The sink takes the 1 and refuses the 0 after it, so the last two digits of 1005 must never be
  // offered.
  EXPECT_EQ(put_decimal4([&](std::uint8_t) -> std::int16_t { return ++calls < 2; }, 1005), 0);
  EXPECT_EQ(calls, 2);
}

TEST(FiveBitSamples, DarksLiftedLessThenTheStraightLine) {
  EXPECT_EQ(family_sample(12, 5), 80);
  EXPECT_EQ(family_sample(13, 5), 106);
  // Integer division truncates: sample 13 is 3315 / 31 = 106. On the same line sample 12 would be
  // 98, where the table has 80.
  for (int i = 13; i < 32; ++i) EXPECT_EQ(kFiveBitSamples[i], i * 255 / 31) << i;
  for (int i = 2; i <= 12; ++i) EXPECT_LT(kFiveBitSamples[i], i * 255 / 31) << i;
  // Any other depth passes through untouched, 8 bits and 4 bits alike.
  EXPECT_EQ(family_sample(200, 8), 200);
  EXPECT_EQ(family_sample(12, 4), 12);
}

TEST(AcceptDeviceSetting, TakenOnlyWithThePublishedKindAndMinimumWithinTheBlocksRange) {
  constexpr driver::PublishedSetting published{1, 1, 1, 99};
  const struct {
    const char* what;
    std::uint8_t kind, minimum, maximum;
    std::int8_t value;
    std::int16_t result;
  } cases[] = {
      {"in range", 1, 1, 99, 3, 3},
      {"0 is below the minimum", 1, 1, 99, 0, 7},
      {"another kind", 0, 1, 99, 3, 7},
      {"another minimum", 1, 0, 99, 3, 7},
      {"the block's own maximum counts", 1, 1, 2, 3, 7},
      {"negative, compared signed", 1, 1, 99, -5, 7},
  };
  for (const auto& c : cases) {
    std::uint8_t bytes[4];
    driver::NumericSetting offered(bytes);
    // The arguments go kind, value, minimum, maximum, while the rows above list the value last.
    offered.set(c.kind, c.value, c.minimum, c.maximum);
    // No case offers 7, so finding it afterwards shows that a refused setting left the value
    // untouched.
    std::int16_t value = 7;
    accept_device_setting(published, offered, value);
    EXPECT_EQ(value, c.result) << c.what;
  }
}

// Every source value in order, each at least once: the run lengths.
std::vector<int> runs_of(const Bytes& out) {
  std::vector<int> runs;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (i == 0 || out[i] != out[i - 1]) runs.push_back(1); else ++runs.back();
  return runs;
}

TEST(EmitThenTest, FillsThePrintedLineExactlyAndNeverPastIt) {
  // 3 -> 4 is a ratio whose stepping yields one value more than the line holds.
  const struct {
    int source, output;
  } cases[] = {{3, 4}, {1, 1}, {100, 100}, {640, 1130}, {7, 1280}, {1000, 1001}, {5, 9}, {1280, 1280}};
  for (const auto& c : cases) {
    if (c.output < c.source) continue;
    const auto steps = driver::scale_steps({static_cast<std::int16_t>(c.source), 1, static_cast<std::int16_t>(c.output), 1});
    Bytes source(c.source);
    // Odd positions hold 200 and even ones 10 to 48, so neighbours always differ and runs_of can
    // tell one source pixel from the next.
    for (int i = 0; i < c.source; ++i) source[i] = static_cast<std::uint8_t>(i % 2 ? 200 : 10 + i % 40);
    // Eight guard bytes follow the line. The source never contains 0xEE, so a changed guard can
    // only come from a write past the end.
    Bytes out(c.output + 8, 0xEE);
    const int n = emit_then_test(source.data(), c.source, steps.x_step, steps.x_limit, out.data(), c.output);
    EXPECT_EQ(n, c.output) << c.source << " -> " << c.output;
    for (int i = c.output; i < c.output + 8; ++i) ASSERT_EQ(out[i], 0xEE) << "wrote past the line, " << c.source << " -> " << c.output;
    // The guard bytes would otherwise count as a run of their own.
    out.resize(c.output);
    // Every run but perhaps the last is whole; no run is longer than the ratio allows.
    const auto runs = runs_of(out);
    // One run may be missing because the line can be full before the last source pixel gets its
    // turn.
    EXPECT_GE(runs.size(), static_cast<std::size_t>(c.source) - 1) << c.source << " -> " << c.output;
    // The bound is the ratio rounded up, plus one: for 640 -> 1130 that is 2 + 1 = 3.
    for (int r : runs) EXPECT_LE(r, (c.output + c.source - 1) / c.source + 1);
  }
  const auto steps = driver::scale_steps({3, 1, 4, 1});
  const Bytes source{1, 2, 3};
  Bytes unlimited(8);
  // With room for 8 the source runs out first, after 5 values; the same ratio with room for 4
  // stopped at 4 in the table above.
  EXPECT_EQ(emit_then_test(source.data(), 3, steps.x_step, steps.x_limit, unlimited.data(), 8), 5) << "the stepping itself yields 5";
}

TEST(EmitThenTestDown, PrintsEverySourceLineAndNoMoreLinesThanTheJobHas) {
  const struct {
    int source, output;
  } cases[] = {{3, 4}, {100, 100}, {480, 847}, {9, 16}, {1, 720}};
  for (const auto& c : cases) {
    // The steps and the line count outlive the loop below, since each call handles one source line
    // and the limit applies to the whole page.
    auto steps = driver::scale_steps({1, static_cast<std::int16_t>(c.source), 1, static_cast<std::int16_t>(c.output)});
    std::uint16_t lines = 0;
    int printed = 0;
    for (int y = 0; y < c.source; ++y) {
      const int before = printed;
      // The result must stay 1 even when the page is already full: reaching the limit is not a
      // failure.
      ASSERT_EQ(emit_then_test_down(steps, lines, static_cast<std::uint16_t>(c.output), [&] { ++printed; return std::int16_t{1}; }), 1);
      if (y < c.source - 1) {
        EXPECT_GT(printed, before) << "source line " << y << " of " << c.source << " -> " << c.output;
      }
    }
    EXPECT_EQ(printed, c.output) << c.source << " -> " << c.output;
  }
}

}  // namespace
}  // namespace direct_port
