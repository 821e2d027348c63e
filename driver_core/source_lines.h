#pragma once
// The picture a job sends, line by line. Each line is `width` red samples, then `width` green,
// then `width` blue: light values, 0 = no light. A multi-pass job asks for every line once per
// pass, top to bottom, so a source may decode ahead of the module or hold what it has decoded.
#include <cstdint>

namespace driver {

class SourceLines {
 public:
  virtual ~SourceLines() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Line `y` (0 <= y < height), valid until the next call; may wait for a decoder running ahead.
  // nullptr when the picture cannot give the line (a truncated or corrupt file found late): the
  // job ends there through EndJob.
  virtual const std::uint8_t* line(int y) = 0;
};

}  // namespace driver
