#pragma once
// A text as a DOS program keeps it for the display-string service: the characters and the '$'
// that ends them. Written from the plain text, so the '$' never shows in the source.
#include <cstddef>

namespace platform {

template <std::size_t N>
struct DosText {
  char chars[N];  // the N - 1 characters of the text, then '$'

  constexpr DosText(const char (&text)[N]) : chars{} {
    for (std::size_t i = 0; i + 1 < N; ++i) chars[i] = text[i];
    chars[N - 1] = '$';
  }
};

}  // namespace platform
