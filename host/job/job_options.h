#pragma once
// The user's choices for a job, as given on the command line, before they are checked against
// what the module published.
#include <optional>
#include <string>

namespace host {

struct Size {
  int width = 0;
  int height = 0;
};

struct Position {
  int x = 0;
  int y = 0;
};

struct JobOptions {
  // Each an entry index or a case-insensitive prefix of the entry's text.
  std::optional<std::string> dither;
  std::optional<std::string> color;
  std::optional<std::string> paper;
  std::optional<int> contrast;
  std::optional<int> brightness;
  std::optional<int> black_level;
  std::optional<int> setting;
  std::optional<Size> size;          // printer dots
  std::optional<Position> position;  // printer dots
  int bits = 8;                      // sample depth sent, 1-8
  bool quiet = false;
};

// "1350x1800" and "10,20"; throw HostError (bad input) naming the option. A position is any pair
// of integers here; output_position checks it against the module and the page.
Size parse_size(const std::string& text);
Position parse_position(const std::string& text);
// The whole number given to `option` ("--contrast"); throws HostError (bad input) naming the
// option for anything else. The range is the module's to say: check_number checks it.
int parse_number(const std::string& option, const std::string& text);

}  // namespace host
