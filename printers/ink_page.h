#pragma once
// The paper of a virtual printer: one bit plane per ink, dots ORed in as the stream places them,
// composited subtractively on white when the page is taken out (cyan takes away red, magenta
// green, yellow blue, black all three). Continuous-tone printers lay down 8-bit light samples
// instead, one plane each for red, green and blue, made when the first sample arrives; ink dots
// print over them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver_core/pipeline/bit_order.h"
#include "printers/virtual_printer.h"

namespace printers {

enum class Ink : std::uint8_t { cyan, magenta, yellow, black };
inline constexpr int ink_count = 4;

using driver::BitOrder;

// Dots as a stream carries them: `dot_count` dots packed in bytes, dot 0 first.
struct DotRun {
  const std::uint8_t* bytes = nullptr;
  std::size_t dot_count = 0;
  BitOrder order = BitOrder::msb_first;
  bool inverted = false;  // a clear bit is a dot (planes that switch light on rather than ink)
};

// Light samples as a stream carries them: `count` pixels, pixel i's red at red[i * step], and so
// on. A grey sample is the same pointer three times.
struct LightRun {
  const std::uint8_t* red = nullptr;
  const std::uint8_t* green = nullptr;
  const std::uint8_t* blue = nullptr;
  std::size_t count = 0;
  std::size_t step = 1;
};

// What happened to a run that did not land whole on the paper.
struct PutResult {
  bool past_right_edge = false;  // set dots beyond the paper's width were dropped
  bool grew = false;             // the page grew downwards to take the run
  bool off_paper = false;        // the row lies past the longest page kept; nothing placed
};

class InkPage {
 public:
  // The page starts `height` rows tall and grows on demand up to `max_height` rows.
  InkPage(int width, int height, int max_height);

  int width() const { return width_; }
  int height() const { return height_; }
  int max_height() const { return max_height_; }

  // ORs `run` into row `y` of `ink`, its dot 0 at column `x` (any alignment).
  PutResult put(Ink ink, int y, int x, const DotRun& run);

  // Writes `run` into row `y` from column `x`, over whatever light that row had.
  PutResult put_light(int y, int x, const LightRun& run);

  // True where `ink` has a dot; for tests.
  bool has_dot(Ink ink, int x, int y) const;

  Page render(int x_resolution, int y_resolution) const;

  // The inks that hold at least one dot, each as a 1-bit plane of the page's size, in the order
  // yellow, magenta, cyan, black.
  std::vector<InkPlane> ink_planes() const;

  // Moves what was placed in plane `i` (as if it were ink i) to the plane of `ink_of_plane[i]`, a
  // permutation of the inks: a printer that learns the inks of its passes only at the end of the
  // stream puts pass k in plane k and relabels the planes once it knows.
  void relabel(const std::array<Ink, ink_count>& ink_of_plane);

 private:
  std::uint8_t* row(Ink ink, int y) { return &planes_[static_cast<int>(ink)][static_cast<std::size_t>(y) * stride_]; }
  bool grow_to(int rows);

  int width_;
  int height_;
  int max_height_;
  std::size_t stride_;  // bytes per row: the width rounded up, plus one spare byte for shifted stores
  std::array<std::vector<std::uint8_t>, ink_count> planes_;
  std::vector<std::uint8_t> light_;  // width * height * 3 light values, empty until the first sample
};

}  // namespace printers
