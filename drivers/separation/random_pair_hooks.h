#pragma once
// What the two separation printers that take a page header do of their own on the frame: samples
// widened to 8 bits by a shift, a grey of rounded terms and a black of half the common ink, the
// walk across made once per page as a ColumnBitmap, and their two halftones, an 8 x 8 clustered
// screen of 32 levels and the random dither.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "driver_core/pipeline/grey_weights.h"
#include "drivers/separation/cluster_screen.h"
#include "drivers/separation/column_bitmap.h"
#include "drivers/separation/random_dither.h"
#include "drivers/separation/frame.h"

namespace separation {

// The threshold of each dot of the cell: two clusters; 1-15 and 17-30 twice, 16 and 31 three times.
inline constexpr ClusterMatrix ClusterMatrix32{{
    {18, 27, 23, 20, 15, 6, 10, 13},
    {22, 29, 31, 26, 11, 4, 1, 7},
    {25, 30, 31, 24, 8, 3, 2, 9},
    {19, 21, 28, 17, 14, 12, 5, 16},
    {15, 6, 10, 13, 17, 26, 22, 19},
    {11, 4, 1, 7, 21, 28, 31, 25},
    {8, 3, 2, 9, 24, 29, 30, 23},
    {14, 12, 5, 16, 18, 20, 27, 16},
}};
inline constexpr auto kCluster32Patterns = cluster_patterns<32>(ClusterMatrix32);
inline constexpr unsigned kCluster32LevelShift = 3;  // ink value / 8: levels 0..31

// dither_options of the pair: both halftones are the modules' own.
inline constexpr std::array<Halftone, 4> kScreenAndRandom{
    {{"Newsprint dither.", HalftoneKind::own}, {"Random dither.", HalftoneKind::own}}};
inline constexpr std::int8_t kClusterScreen = 0;

template <std::size_t MaxDots>
struct RandomPairState {
  ColumnBitmap<MaxDots> column_bitmap;
  std::uint16_t walk_dots;  // dots the bitmap walk gives a line (dot_source holds their values)
  std::uint8_t screen_row;  // 0..7
  std::uint16_t noise_state = kNoiseSeed;  // runs on from load
  std::uint8_t noise_line[kMaxSourceWidth + 3];
};

// Every pass starts on its own row of the cell: 6 for yellow, 4 magenta, 2 cyan, 0 black or grey.
constexpr std::uint8_t first_screen_row(std::int16_t pass_counter) { return static_cast<std::uint8_t>(2 * (pass_counter + 1)); }

template <const SeparationDevice& D>
inline constexpr std::size_t kRandomPairMaxDots = ErrorRows<D.error_row_bytes>::max_dots;

template <const SeparationDevice& D>
inline constexpr auto kRandomPairHooks = hooks
    .state<RandomPairState<kRandomPairMaxDots<D>>>()

    // At the page start: the dots across, counted so that every value gives at least one, their
    // bitmap and the walk every line reads back; the first pass's screen row.
    .line_geometry([](auto& s) {
      constexpr std::size_t kMaxDots = kRandomPairMaxDots<D>;
      SeparationJob& j = s.job;
      j.image_dots = static_cast<std::uint16_t>(std::min<std::uint32_t>(
          count_walk(j.x_step, j.x_limit, static_cast<std::uint16_t>(j.source_width), kMaxDots), kMaxDots));
      j.image_bytes = static_cast<std::uint16_t>((j.image_dots + 7) / 8);
      j.line_count = j.image_bytes;
      s.own.column_bitmap.template build<D.bit_order>(j.x_step, j.x_limit, j.image_dots);
      s.own.walk_dots = s.own.column_bitmap.template walk<D.bit_order>(
          j.image_dots, static_cast<std::uint16_t>(j.source_width), s.dot_source);
      s.own.screen_row = first_screen_row(j.pass_counter);
    })
    .pass_switched([](auto& s, const auto&) -> std::int16_t {
      s.own.screen_row = first_screen_row(s.job.pass_counter);
      return 1;
    })

    // The ink of the pass for every source pixel. Samples are widened to 8 bits by the shift, not
    // rescaled; a sample beyond the depth keeps its low 8 bits after the shift.
    .convert_line([](auto& s, driver::DriverBlock) {
      const SeparationJob& j = s.job;
      const std::uint8_t* line = s.line_buffer;
      const std::uint8_t* tone = s.tone_table.entry;
      std::uint8_t* out = s.converted_line;
      const int n = j.source_width;
      const int shift = j.sample_shift;
      const auto widened = [shift](int v) { return static_cast<std::uint8_t>(v << shift); };
      if (j.pass_counter >= 0) {
        const std::uint8_t* plane = line + j.plane_offset;
        for (int i = 0; i < n; ++i) out[i] = tone[widened(plane[i])];
      } else if (j.pass_count == 1) {  // grey: each term rounded, the sum kept within the depth
        for (int i = 0; i < n; ++i) {
          const int g = driver::grey_of_rounded_terms(line[i], line[n + i], line[2 * n + i]);
          out[i] = tone[widened(std::min(g, static_cast<int>(j.sample_max)))];
        }
      } else {  // black: half the ink common to the three colours; the black level is not read
        for (int i = 0; i < n; ++i)
          out[i] = static_cast<std::uint8_t>(tone[widened(std::max({line[i], line[n + i], line[2 * n + i]}))] / 2);
      }
      return true;
    })

    // One raster line of exactly image_bytes bytes through the halftone the job chose.
    .own_halftone([](auto& s, const LineWalk&, const auto& out) -> std::int16_t {
      const SeparationJob& j = s.job;
      auto& own = s.own;
      const LineWalk walk{s.converted_line, s.dot_source, own.walk_dots};
      if (j.halftone == kClusterScreen) {
        if (!cluster_screen_sender<D.bit_order>(walk, kCluster32Patterns.data(), own.screen_row,
                                                kCluster32LevelShift, j.image_bytes, out))
          return 0;
        own.screen_row = static_cast<std::uint8_t>((own.screen_row + 1) & 7);
        return 1;
      }
      draw_noise_line(own.noise_state, own.noise_line, static_cast<std::uint32_t>(j.source_width) + 3);
      return random_sender<D.bit_order>(walk, own.noise_line, j.image_bytes, out);
    });

}  // namespace separation
