/*
 * Checks error diffusion, which turns lines of 8-bit densities into packed bits, one per dot with
 * the leftmost dot in the top bit. Expected bytes are either written out by hand or come from a
 * slow reference that follows the same rule dot by dot. Both sides keep state between lines: every
 * line uses up the errors waiting for its plane and then rotates the line buffers, with one spare
 * shared by the planes. A test must therefore feed both sides the same planes in the same order.
 * The buffered, three-plane, sending and error-passing forms are held to this one rule.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "driver_core/pipeline/diffusion_dither.h"

using namespace driver;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kLineBytes = 2452;
using Lines = DiffusionLines<kLineBytes>;

// The diffusion written out dot by dot on byte arrays, as a reference for the module's loop.
// `full_ink_passes_error`: a density of 255 passes on the error carried to it instead of dropping it.
struct ReferenceDiffusion {
  // Two lines per plane plus the shared spare make seven.
  std::array<std::array<std::uint8_t, kLineBytes>, 7> line{};
  // Indexes into `line`. Together they always name each of the seven lines once, because run()
  // only passes them round.
  int current[3] = {0, 2, 4}, next[3] = {1, 3, 5}, spare = 6;
  bool full_ink_passes_error = false;

  // P holds the errors carried to this line, Q those for the next one and R those for the line
  // after that. The plane's roles move on before any dot is decided, and P becomes the spare at
  // the end. The highest position touched is v.size() + 2, so v may have at most kLineBytes - 3
  // dots.
  Bytes run(const Bytes& v, int plane) {
    std::uint8_t* P = line[static_cast<std::size_t>(current[plane])].data();
    std::uint8_t* Q = line[static_cast<std::size_t>(next[plane])].data();
    std::uint8_t* R = line[static_cast<std::size_t>(spare)].data();
    const int p = current[plane];
    current[plane] = next[plane];
    next[plane] = spare;
    Bytes out((v.size() + 7) / 8, 0);
    // Positions count from 1 so that the first dot can write Q[x - 1]. Position 0 collects such
    // shares but is never read as a carried error.
    for (std::size_t x = 1; x <= v.size(); ++x) {
      int d = v[x - 1];
      // With nothing carried in, 1 to 3 would give e / 4 = 0 and pass nothing on, while 4 passes
      // on 1.
      if (d >= 1 && d <= 3) d = 4;
      int e;
      bool printed = false;
      if (d == 255) {
        printed = true;
        e = full_ink_passes_error ? P[x] : 0;
      } else {
        // At most 254 + 250 here. On a fresh first line of density 128 the sums run 128, 160, 184,
        // 194 and settle at 203, so nothing prints.
        e = d + P[x];
        if (e > 255) {
          printed = true;
          e -= 256;
        }
      }
      // Two quarters and four eighths hand on the whole error, less what the divisions cut off.
      // With e at most 255 the shares are at most 63 and 31, so a position inside lines of
      // constant length collects at most 2 * 63 + 4 * 31 = 250 and the byte sums don't wrap.
      const auto a = static_cast<std::uint8_t>(e / 4), h = static_cast<std::uint8_t>(e / 8);
      P[x + 1] = static_cast<std::uint8_t>(P[x + 1] + a);
      P[x + 2] = static_cast<std::uint8_t>(P[x + 2] + h);
      Q[x] = static_cast<std::uint8_t>(Q[x] + a);
      Q[x - 1] = static_cast<std::uint8_t>(Q[x - 1] + h);
      Q[x + 1] = static_cast<std::uint8_t>(Q[x + 1] + h);
      // Stored, not added: this wipes whatever the spare still held from its last use, so the
      // spare needs no clearing.
      R[x] = h;
      if (printed) out[(x - 1) / 8] |= static_cast<std::uint8_t>(0x80 >> ((x - 1) % 8));
    }
    spare = p;
    return out;
  }
};

// The 0xEE fill makes a byte that the call leaves unwritten, or only ORs into, show up in the
// comparison.
Bytes diffuse(Lines& d, const Bytes& v, int plane) {
  Bytes out((v.size() + 7) / 8, 0xEE);
  dither_diffuse(d, v.data(), static_cast<int>(v.size()), plane, out.data());
  return out;
}

// A freshly loaded module's lines (all zero), reset for a job.
struct Fresh {
  Fresh() {
    for (auto& l : d.line) std::fill(std::begin(l), std::end(l), 0);
    reset_diffusion(d);
  }
  Lines d;
};

}  // namespace

TEST(DiffusionDither, UniformAreasLineByLine) {
  struct Case {
    std::uint8_t density;
    int dots;
    std::vector<Bytes> lines;
  };
  // Second line of density 128: the errors waiting for the first three dots are 52, 79 and 90.
  // With the shares from the left the sums are 180, 252 and 303, so the third dot is the first to
  // print, as in 0x36. The 12-dot case also fixes the unused low bits at 0.
  const Case cases[] = {
      {128, 16, {{0x00, 0x00}, {0x36, 0xDA}, {0x49, 0x26}, {0x5B, 0x69}}},
      {64, 16, {{0x00, 0x00}, {0x00, 0x00}, {0x01, 0x08}}},
      {0, 16, {{0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}}},
      {255, 12, {{0xFF, 0xF0}, {0xFF, 0xF0}}},
      {2, 72, {Bytes(9, 0x00)}},
  };
  for (const auto& k : cases) {
    Fresh f;
    const Bytes v(static_cast<std::size_t>(k.dots), k.density);
    for (std::size_t n = 0; n < k.lines.size(); ++n)
      EXPECT_EQ(diffuse(f.d, v, 0), k.lines[n]) << "density " << int(k.density) << ", line " << n;
  }
}

TEST(DiffusionDither, DensitiesOneToThreeCountAsFour) {
  Fresh four, low;
  // The density cycles through 1, 2 and 3 from line to line. Any difference in the errors passed
  // on would be carried into later lines, so the run is longer than one cycle.
  for (int n = 0; n < 40; ++n) {
    const Bytes expected = diffuse(four.d, Bytes(72, 4), 0);
    ASSERT_EQ(diffuse(low.d, Bytes(72, static_cast<std::uint8_t>(1 + n % 3)), 0), expected) << "line " << n;
  }
}

TEST(DiffusionDither, MatchesTheDotByDotRuleAcrossPlanesAndLines) {
  std::mt19937 rng(3);
  // Covers part-filled last bytes (1, 5, 17), whole bytes (8, 64) and the widest line used here.
  for (int count : {1, 5, 8, 17, 64, 2448}) {
    Fresh f;
    ReferenceDiffusion ref;
    for (int n = 0; n < 30; ++n)
      for (int plane : {0, 1, 2, 0}) {  // plane 0 twice: repeated lines and the shared spare
        Bytes v(static_cast<std::size_t>(count));
        // Mostly mid-tones with solid runs and light speckle mixed in.
        for (auto& b : v) {
          const unsigned r = rng() % 10;
          b = r == 0 ? 255 : r == 1 ? static_cast<std::uint8_t>(rng() % 4) : static_cast<std::uint8_t>(rng());
        }
        ASSERT_EQ(diffuse(f.d, v, plane), ref.run(v, plane)) << "count " << count << " line " << n << " plane " << plane;
        // Equal bytes don't prove equal roles: a wrong index would only show once a later line
        // read from it.
        ASSERT_EQ(f.d.spare, ref.spare);
        for (int p = 0; p < 3; ++p) {
          ASSERT_EQ(f.d.current[p], ref.current[p]);
          ASSERT_EQ(f.d.next[p], ref.next[p]);
        }
      }
  }
}

TEST(DiffusionDither, ThreePlanesAtOnceMatchThePlanesInTurn) {
  std::mt19937 rng(13);
  for (int count : {1, 7, 8, 9, 23, 255, 256, 257, 1350, 2448}) {
    Fresh f;
    ReferenceDiffusion ref;
    for (int n = 0; n < 12; ++n) {
      // The three planes lie one after another, count densities each.
      Bytes v(3 * static_cast<std::size_t>(count));
      for (auto& b : v) {
        const unsigned r = rng() % 10;
        b = r == 0 ? 255 : r == 1 ? static_cast<std::uint8_t>(rng() % 4) : static_cast<std::uint8_t>(rng());
      }
      Bytes out[3];
      std::uint8_t* planes[3];
      for (int p = 0; p < 3; ++p) {
        out[p].assign(static_cast<std::size_t>((count + 7) / 8), 0xEE);
        planes[p] = out[p].data();
      }
      dither_diffuse_planes(f.d, v.data(), count, planes);
      for (int p = 0; p < 3; ++p) {
        const auto from = v.begin() + static_cast<long>(p) * count;
        // The reference must take the planes in the order 0, 1, 2. Each one hands its used line to
        // the next through the spare, so another order would leave different indexes.
        ASSERT_EQ(out[p], ref.run(Bytes(from, from + count), p)) << "count " << count << " line " << n << " plane " << p;
      }
      ASSERT_EQ(f.d.spare, ref.spare);
      for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(f.d.current[p], ref.current[p]);
        ASSERT_EQ(f.d.next[p], ref.next[p]);
      }
    }
  }
}

TEST(DiffusionDither, RolesRotateThroughTheSharedSpare) {
  Fresh f;
  diffuse(f.d, Bytes(8, 0), 0);
  EXPECT_EQ(f.d.current[0], 1);
  EXPECT_EQ(f.d.next[0], 6);
  EXPECT_EQ(f.d.spare, 0);
  diffuse(f.d, Bytes(8, 0), 2);
  EXPECT_EQ(f.d.current[2], 5);
  EXPECT_EQ(f.d.next[2], 0);
  EXPECT_EQ(f.d.spare, 4);
  reset_diffusion(f.d);
  EXPECT_EQ(f.d.current[2], 4);
  EXPECT_EQ(f.d.next[2], 5);
  EXPECT_EQ(f.d.spare, 6);
}

TEST(DiffusionDither, ResetClearsAllButTheSpare) {
  Lines d;
  for (auto& l : d.line) std::fill(std::begin(l), std::end(l), 0x77);
  reset_diffusion(d);
  for (int i = 0; i < 6; ++i)
    for (auto b : d.line[i]) ASSERT_EQ(b, 0) << "line " << i;
  EXPECT_EQ(d.line[6][0], 0x77);
  // The stale spare is written before it is read: the first lines are those of a zeroed module.
  Fresh zeroed;
  for (int n = 0; n < 6; ++n) ASSERT_EQ(diffuse(d, Bytes(40, 128), n % 3), diffuse(zeroed.d, Bytes(40, 128), n % 3));
}

TEST(DiffusionDither, FullInkPassesNoErrorOn) {
  Fresh f;
  diffuse(f.d, Bytes(64, 200), 0);  // leave errors waiting in the lines below
  // Both indexes are taken before the full-ink call, since that call rotates the roles: `below` is
  // then the current line and `spare` the next.
  const int below = f.d.next[0];
  const std::array<std::uint8_t, kLineBytes> before = [&] {
    std::array<std::uint8_t, kLineBytes> a{};
    std::copy(std::begin(f.d.line[below]), std::end(f.d.line[below]), a.begin());
    return a;
  }();
  const int spare = f.d.spare;
  EXPECT_EQ(diffuse(f.d, Bytes(64, 255), 0), Bytes(8, 0xFF));
  for (std::size_t i = 0; i < kLineBytes; ++i) ASSERT_EQ(f.d.line[below][i], before[i]) << i;
  // The spare receives an eighth of a zero error, so zeros are stored at the 64 dots.
  for (std::size_t i = 1; i <= 64; ++i) ASSERT_EQ(f.d.line[spare][i], 0) << i;
}

TEST(DiffusionDither, WidestLineStaysInsideTheLines) {
  Fresh f;
  // A 2448-dot line writes up to position 2450, so the marker sits at 2451, the first position
  // that must stay untouched. The first seven calls below already use each of the seven lines as
  // the current one.
  for (auto& l : f.d.line) l[kLineBytes - 1] = 0xA5;
  for (int n = 0; n < 12; ++n) diffuse(f.d, Bytes(2448, static_cast<std::uint8_t>(100 + n)), n % 3);
  for (auto& l : f.d.line) EXPECT_EQ(l[kLineBytes - 1], 0xA5);
}

TEST(DiffusionDither, SendingFormSendsTheSameBytesAndStopsAtTheFirstRefusal) {
  Fresh buffered, sending;
  std::mt19937 rng(5);
  for (int n = 0; n < 5; ++n) {
    Bytes v(45);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    const Bytes expected = diffuse(buffered.d, v, 1);
    Bytes sent;
    ASSERT_EQ(dither_diffuse_send(sending.d, v.data(), 45, 1, [&](std::uint8_t b) -> std::int16_t {
                sent.push_back(b);
                return 1;
              }),
              1);
    ASSERT_EQ(sent, expected) << "line " << n;
  }
  int calls = 0;
  const Bytes v(45, 128);
  // The first byte is accepted and the second refused. Two calls in all show that none of the
  // remaining four bytes is offered.
  EXPECT_EQ(dither_diffuse_send(sending.d, v.data(), 45, 1, [&](std::uint8_t) -> std::int16_t { return ++calls < 2; }),
            0);
  EXPECT_EQ(calls, 2);
}

TEST(DiffusionDither, AbandonedLinePassesOnTheErrorsOfTheDotsItDecided) {
  // Refusing the third byte: the lines below hold what 24 decided dots passed on, as after a
  // line of those 24 dots alone.
  std::mt19937 rng(9);
  Bytes v(60);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  Fresh f;
  ReferenceDiffusion ref;
  // A first line puts errors in the buffers, so the abandoned line starts from carried values and
  // not from zeros.
  diffuse(f.d, Bytes(60, 90), 0);
  ref.run(Bytes(60, 90), 0);
  int calls = 0;
  ASSERT_EQ(dither_diffuse_send(f.d, v.data(), 60, 0, [&](std::uint8_t) -> std::int16_t { return ++calls < 3; }), 0);
  ref.run(Bytes(v.begin(), v.begin() + 24), 0);
  // The roles rotate even for a refused line, so the next line of the plane reads what the decided
  // dots left.
  ASSERT_EQ(f.d.current[0], ref.current[0]);
  ASSERT_EQ(f.d.next[0], ref.next[0]);
  // The line below is now the plane's current line, the one two below its next; of that one only
  // the positions the 24 dots stored count (the rest is never read before it is stored again).
  const int below = f.d.current[0], two_below = f.d.next[0];
  for (std::size_t i = 0; i < 64; ++i) ASSERT_EQ(f.d.line[below][i], ref.line[static_cast<std::size_t>(below)][i]) << i;
  for (std::size_t i = 1; i <= 24; ++i)
    ASSERT_EQ(f.d.line[two_below][i], ref.line[static_cast<std::size_t>(two_below)][i]) << i;
}

TEST(DiffusionDither, FullInkThatPassesItsErrorOnMatchesTheDotByDotRule) {
  // One ink: three lines, the current, next and spare roles starting on lines 0, 1 and 2.
  using OneInk = DiffusionLines<kLineBytes, 1>;
  std::mt19937 rng(17);
  for (int count : {1, 7, 9, 960, 1632}) {
    OneInk d;
    for (auto& l : d.line) std::fill(std::begin(l), std::end(l), 0x5A);  // a stale spare is never read
    reset_diffusion(d);
    ASSERT_EQ(d.spare, 2);
    ReferenceDiffusion ref;
    ref.full_ink_passes_error = true;
    ref.next[0] = 1;
    ref.spare = 2;
    for (int n = 0; n < 30; ++n) {
      // Long runs of full ink between mid-tones, so full ink meets every size of carried error.
      Bytes v(static_cast<std::size_t>(count));
      for (auto& b : v) {
        const unsigned r = rng() % 8;
        b = r < 3 ? 255 : r == 3 ? static_cast<std::uint8_t>(rng() % 4) : static_cast<std::uint8_t>(rng());
      }
      Bytes out((v.size() + 7) / 8, 0xEE);
      dither_diffuse<FullInk::passes_error>(d, v.data(), count, 0, out.data());
      ASSERT_EQ(out, ref.run(v, 0)) << "count " << count << " line " << n;
      ASSERT_EQ(d.current[0], ref.current[0]);
      ASSERT_EQ(d.next[0], ref.next[0]);
      ASSERT_EQ(d.spare, ref.spare);
    }
  }
}

TEST(DiffusionDither, FullInkPassesTheCarriedErrorToItsNeighbours) {
  DiffusionLines<kLineBytes, 1> dropping, passing;
  reset_diffusion(dropping);
  reset_diffusion(passing);
  const Bytes mid(64, 200), full(64, 255);
  Bytes out(8);
  // No density here is 255, so both states hold the same errors after this line. Its output is
  // overwritten and not checked.
  dither_diffuse(dropping, mid.data(), 64, 0, out.data());
  dither_diffuse<FullInk::passes_error>(passing, mid.data(), 64, 0, out.data());
  dither_diffuse(dropping, full.data(), 64, 0, out.data());
  EXPECT_EQ(out, Bytes(8, 0xFF));
  dither_diffuse<FullInk::passes_error>(passing, full.data(), 64, 0, out.data());
  EXPECT_EQ(out, Bytes(8, 0xFF));
  // The line below the full ink holds more when the full ink passes on what it was carried.
  int more = 0;
  for (int x = 1; x <= 64; ++x) {
    // After two lines the current line is the one below the full ink. When dropping, it holds just
    // the eighths stored by the mid-tone line; when passing, the full ink's shares are added, so
    // it can't be smaller.
    const int with = passing.line[passing.current[0]][x], without = dropping.line[dropping.current[0]][x];
    ASSERT_GE(with, without) << x;
    more += with > without;
  }
  EXPECT_GT(more, 48);
}
