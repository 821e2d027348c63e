#pragma once
// A picture that cannot be read or written: the message is one line, fit to show the user as is.
#include <stdexcept>
#include <string>

namespace host {

class PictureError : public std::runtime_error {
 public:
  explicit PictureError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace host
