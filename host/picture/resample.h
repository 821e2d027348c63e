#pragma once
// Area-average (box filter) resampling: each new pixel is the mean of the source area it
// covers, with partly covered source pixels weighted by the part covered. Works on a window of
// lines: source lines are asked for from the top as the new lines need them, each once.
#include <cstdint>
#include <functional>
#include <memory>

#include "host/picture/picture.h"

namespace host {

class LineResampler {
 public:
  // `next_source_line` writes the next source line (3 * source width samples) where it is told.
  LineResampler(int source_width, int source_height, int width, int height,
                std::function<void(std::uint8_t*)> next_source_line);
  ~LineResampler();
  LineResampler(const LineResampler&) = delete;
  LineResampler& operator=(const LineResampler&) = delete;

  // The next new line, 3 * target width samples.
  void next_line(std::uint8_t* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

Picture resample(const Picture& source, int width, int height);

}  // namespace host
