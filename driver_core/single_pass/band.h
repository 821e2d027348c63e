#pragma once
// The band accumulator of the single-pass frame: counts the printed lines of the band in
// progress and, in the column form, holds the band as one byte per column with bit 7 the top dot
// row. The frame counts a line after the printer's line hook took it, hands a full band to the
// printer's band hook, and clears it once that hook succeeded; a band the printer did not take
// stays full, so EndJob sends it again.
#include <algorithm>
#include <cstdint>

#include "driver_core/single_pass/device.h"

namespace driver {

template <BandForm Form, std::uint16_t Columns>
struct Band {
  std::uint8_t rows = 0;  // printed lines in the band so far
  std::uint8_t column[Form == BandForm::columns ? Columns : 1]{};

  bool open() const { return rows != 0; }
  // The dot row being built, 0 = top.
  std::uint8_t row() const { return rows; }
  // The bit of the dot row being built in a column byte.
  std::uint8_t row_bit() const { return static_cast<std::uint8_t>(0x80u >> rows); }

  // Column form: a dot in column x of the row being built.
  void mark(std::uint16_t x) {
    static_assert(Form == BandForm::columns, "only the column form holds dots");
    column[x] = static_cast<std::uint8_t>(column[x] | row_bit());
  }
  // Column form: a packed dot row (bit 7 of byte 0 is column 0) of `dots` columns.
  void add_packed_row(const std::uint8_t* bits, std::uint16_t dots) {
    static_assert(Form == BandForm::columns, "only the column form holds dots");
    const std::uint8_t bit = row_bit();
    for (std::uint16_t x = 0; x < dots && x < Columns; ++x)
      if (bits[x >> 3] & (0x80u >> (x & 7))) column[x] = static_cast<std::uint8_t>(column[x] | bit);
  }

  void clear() {
    rows = 0;
    std::fill(std::begin(column), std::end(column), std::uint8_t{0});
  }
};

}  // namespace driver
