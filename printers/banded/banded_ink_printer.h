#pragma once
// The printers that take each ink of a printed line as its own block and print the lines in
// groups of four once told to:
//   ESC <block> code n2 n1 n0 [' '] data   one ink of one line: code = '0' + line + 4 * ink, where
//                                          line is the position 0-3 within the group; n2 n1 n0 the
//                                          byte count in three ASCII digits; bit 7 of the first
//                                          byte is the leftmost dot
//   ESC <advance> [argument]               the group is printed and the paper moves four lines
// Ink 0 is black; inks 1, 2 and 3 take away the light of source planes 1, 2 and 0.
#include <cstdint>
#include <memory>

#include "printers/virtual_printer.h"

namespace printers {

struct BandedInkStream {
  std::uint8_t block_command;     // the letter after ESC that opens an ink block
  bool space_after_count;         // a ' ' follows the three count digits
  std::uint8_t advance_command;   // the letter after ESC that prints the group
  std::uint8_t advance_argument;  // the byte that must follow it; 0 for none
  int dpi;                        // across and down
  int row_bytes;                  // widest block; 0: as wide as the page
  const char* group;              // what the printer calls a group of four lines, for messages
  const char* advance;            // the advance command as messages name it
};

std::unique_ptr<VirtualPrinter> make_banded_ink_printer(const BandedInkStream& stream, const PageSetup& setup);

}  // namespace printers
