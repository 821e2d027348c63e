#pragma once
// The top left `width` x `height` of another reader's picture: each line read whole and cut to
// the width, the lines past the height never read.
#include <cstring>
#include <memory>
#include <vector>

#include "host/picture/picture_reader.h"

namespace host {

class CroppedReader final : public PictureReader {
 public:
  CroppedReader(std::unique_ptr<PictureReader> inner, int width, int height)
      : inner_(std::move(inner)), full_(static_cast<std::size_t>(inner_->width()) * 3) {
    width_ = std::min(width, inner_->width());
    height_ = std::min(height, inner_->height());
    note_ = inner_->note();
  }
  void read_line(std::uint8_t* line) override {
    inner_->read_line(full_.data());
    const std::size_t from = static_cast<std::size_t>(inner_->width()), to = static_cast<std::size_t>(width_);
    for (std::size_t plane = 0; plane < 3; ++plane) std::memmove(line + plane * to, full_.data() + plane * from, to);
  }

 private:
  std::unique_ptr<PictureReader> inner_;
  std::vector<std::uint8_t> full_;
};

}  // namespace host
