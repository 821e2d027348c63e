#pragma once
// The escape-sequence command language: between commands only ESC (and the control bytes a
// printer takes there); after ESC either a character that is a command by itself (ESC E) or a
// parameterised command
//   ESC family group [sign] [digits] letter [[sign] [digits] letter ...]
// with the family a punctuation character ('&', '*'), the group a lower-case letter, and each
// value closed by a parameter letter. An upper-case letter ends the command; a lower-case one
// gives the same command and goes on with another value of the same family and group
// (ESC * r 3 u 1 A is ESC * r 3 U then ESC * r 1 A).
//
// The reader is fed byte by byte and yields each complete command; what a command does, and any
// data that follows it, belong to the printer. While the printer takes such data it feeds the
// reader nothing, and afterwards goes on where the reader stands: between commands, or at the
// next value of a group that continues.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "printers/language/command_start.h"

namespace printers {

// What one printer's variant of the language takes.
struct EscapeSyntax {
  std::string_view families;          // bytes after ESC that open a parameterised command
  std::string_view single_commands;   // bytes after ESC that are a command by themselves
  std::string_view controls;          // bytes taken between commands as commands of their own
  std::string_view extra_parameters;  // bytes besides the letters that end a command, as is
  bool signed_values = false;         // a value may begin with '+' or '-'
  long value_cap = 0;                 // digits add up only while the value is below this
};

// One parameterised command, as far as its parameter letter.
struct EscapeCommand {
  std::size_t offset = 0;  // stream offset of the command's ESC
  char family = 0;
  char group = 0;
  char parameter = 0;      // the letter that closed the value, in upper case
  long value = 0;          // the digits, without the sign; 0 when there were none
  int digits = 0;
  int sign = 0;            // -1 or +1 when the value carried a sign
  bool continues = false;  // the letter was lower case: the group goes on

  long signed_value() const { return sign < 0 ? -value : value; }
};

class EscapeSequenceReader {
 public:
  enum class Token {
    none,            // the byte was taken; no command is complete yet
    command,         // command() is complete
    single_command,  // ESC and byte(), a command by itself
    control,         // byte() between commands, one of the syntax's controls
    error,           // the byte cannot be taken: error() says why
  };

  explicit EscapeSequenceReader(const EscapeSyntax& syntax) : syntax_(syntax) {}

  // Takes the byte at stream offset `offset`. An error is about that byte.
  Token take(std::uint8_t b, std::size_t offset);

  const EscapeCommand& command() const { return command_; }
  std::uint8_t byte() const { return byte_; }
  const std::string& error() const { return error_; }

  // Whether a command has begun and is not complete, or a continuing group waits for its next value.
  bool in_command() const { return state_ != State::between; }
  // Where the last command began (its ESC).
  std::size_t command_offset() const { return start_.offset(); }

 private:
  enum class State { between, escape, group, value };

  Token fail(std::string message);
  Token take_value_byte(std::uint8_t b);
  void begin_value();

  const EscapeSyntax syntax_;
  State state_ = State::between;
  CommandStart start_;
  char family_ = 0;
  char group_ = 0;
  long value_ = 0;
  int digits_ = 0;
  int sign_ = 0;
  EscapeCommand command_;
  std::uint8_t byte_ = 0;
  std::string error_;
};

}  // namespace printers
