#pragma once
// The two banded four-ink modules in a small PC, and their streams written out as records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/module_images.h"
#include "tests/support/single_pass_host.h"

namespace band4_test {

using namespace single_pass_test;

struct Band4Module {
  const char* name;
  const driver::ModuleImage& (*image)();
  const char* record_start;  // before the code, as stream text
  const char* record_count;  // after the code
  const char* band_end;
};
inline void PrintTo(const Band4Module& m, std::ostream* out) { *out << m.name; }

inline const Band4Module kBand4g{"drv_band4g", drv_band4g_image, "1B 67", "'128' 20", "1B 6B 31"};
inline const Band4Module kBand4i{"drv_band4i", drv_band4i_image, "1B 49", "'128'", "1B 41"};

inline std::string module_name(const testing::TestParamInfo<Band4Module>& param_info) { return param_info.param.name; }

// One piece of an expected stream: a record with its code and 128 data bytes as stream text
// ("FF 00*127"), or the band end.
struct Piece {
  char code;  // 0 for the band end
  std::string data;
};
inline Piece band_end() { return {0, ""}; }

inline Bytes stream(const Band4Module& m, const std::vector<Piece>& pieces) {
  std::string text;
  for (const Piece& p : pieces) {
    if (!p.code) {
      text += std::string(m.band_end) + " ";
      continue;
    }
    text += std::string(m.record_start) + " " + test_support::hex({static_cast<std::uint8_t>(p.code)}) + " " +
            m.record_count + " " + p.data + " ";
  }
  return hex(text);
}

// The four records of one printed line at dot row `row` of its band: black, plane 1, plane 2, plane 0.
inline std::vector<Piece> line(int row, const std::string& black, const std::string& plane1, const std::string& plane2,
                               const std::string& plane0) {
  const char c = static_cast<char>('0' + row);
  return {{c, black}, {static_cast<char>(c + 4), plane1}, {static_cast<char>(c + 8), plane2},
          {static_cast<char>(c + 12), plane0}};
}

inline constexpr const char* kEmptyRow = "00*128";

struct Band4Host : SinglePassHost {
  explicit Band4Host(const Band4Module& m) : SinglePassHost(m.image()) {}
};

}  // namespace band4_test
