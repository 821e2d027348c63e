/*
 * Converts bytes to hex text and back, and compares two byte runs for test messages. bytes_of
 * reads the compact notation in which tests state their expected output, first_difference compares
 * that with what was captured, and hex prints the stretch around the mismatch. The functions share
 * no state and can be called in any order.
 */
#include "tests/support/test_pc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace test_support {

std::string hex(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
  std::string out;
  // SIZE_MAX means up to the end and is tested first, because from + SIZE_MAX would wrap round to
  // a small number. A start beyond the end gives an empty string.
  const std::size_t end = count == SIZE_MAX ? bytes.size() : std::min(bytes.size(), from + count);
  for (std::size_t i = from; i < end; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
      ++i;
    } else if (c == '\'') {
      const std::size_t close = text.find('\'', i + 1);
      if (close == std::string::npos) throw std::invalid_argument("unclosed quote in " + text);
      for (std::size_t k = i + 1; k < close; ++k) out.push_back(static_cast<std::uint8_t>(text[k]));
      i = close + 1;
    } else {
      const auto b = static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16));
      i += 2;
      std::size_t repeat = 1;
      if (i < text.size() && text[i] == '*') {
        std::size_t used = 0;
        // For "00*128" stoul reads 128 and sets used to 3, so i moves past the star and its three
        // digits.
        repeat = std::stoul(text.substr(i + 1), &used);
        i += 1 + used;
      }
      out.insert(out.end(), repeat, b);
    }
  }
  return out;
}

std::string first_difference(const std::vector<std::uint8_t>& actual, const std::vector<std::uint8_t>& expected) {
  const std::size_t n = std::min(actual.size(), expected.size());
  std::size_t at = 0;
  while (at < n && actual[at] == expected[at]) ++at;
  if (at == n && actual.size() == expected.size()) return {};
  // Up to 8 equal bytes are shown before the mismatch: at offset 20 both dumps cover bytes 12 to
  // 35. When one run is a prefix of the other, the offset is the shorter length.
  const std::size_t from = at >= 8 ? at - 8 : 0;
  return "first difference at offset " + std::to_string(at) + " (actual " + std::to_string(actual.size()) +
         " bytes, expected " + std::to_string(expected.size()) + ")\n  actual:   ..." + hex(actual, from, 24) +
         "\n  expected: ..." + hex(expected, from, 24);
}

}  // namespace test_support
