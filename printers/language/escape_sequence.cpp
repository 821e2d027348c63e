/*
 * A state machine that handles one byte per call and moves from between commands through the ESC,
 * the family and the group letter to the value. A closing letter either ends the command or starts
 * another value under the family and group still held. A refused byte leaves the state as it was.
 */
#include "printers/language/escape_sequence.h"

#include "printers/language/hex_byte.h"

namespace printers {
namespace {

bool contains(std::string_view set, std::uint8_t b) { return set.find(static_cast<char>(b)) != std::string_view::npos; }

}  // namespace

EscapeSequenceReader::Token EscapeSequenceReader::take(std::uint8_t b, std::size_t offset) {
  switch (state_) {
    case State::between:
      // Controls count only in this state; after ESC or inside a value the same byte is judged by
      // that state's own rules.
      if (contains(syntax_.controls, b)) {
        byte_ = b;
        return Token::control;
      }
      if (auto refused = start_.take(b, offset)) return fail(std::move(*refused));
      state_ = State::escape;
      return Token::none;
    case State::escape:
      if (contains(syntax_.single_commands, b)) {
        state_ = State::between;
        byte_ = b;
        return Token::single_command;
      }
      if (!contains(syntax_.families, b)) return fail("unknown command ESC " + hex_byte(b));
      family_ = static_cast<char>(b);
      state_ = State::group;
      return Token::none;
    case State::group:
      if (b < 'a' || b > 'z') return fail("byte " + hex_byte(b) + " where a command group letter was expected");
      group_ = static_cast<char>(b);
      begin_value();
      return Token::none;
    case State::value:
      return take_value_byte(b);
  }
  return Token::none;
}

EscapeSequenceReader::Token EscapeSequenceReader::take_value_byte(std::uint8_t b) {
  // Only one sign is taken, and only before the first digit; a later one falls through to the test
  // for a closing byte.
  if (syntax_.signed_values && (b == '+' || b == '-') && digits_ == 0 && sign_ == 0) {
    sign_ = b == '-' ? -1 : 1;
    return Token::none;
  }
  if (b >= '0' && b <= '9') {
    // The cap is tested before the digit is added, so the value can pass it once: with a cap of
    // 1000, 999 and then 5 give 9995, and further digits are only counted.
    if (value_ < syntax_.value_cap) value_ = value_ * 10 + (b - '0');
    ++digits_;
    return Token::none;
  }
  const bool letter = b >= 0x40 && b <= 0x7E && b != 0x5F;
  if (!letter && !contains(syntax_.extra_parameters, b))
    return fail("byte " + hex_byte(b) + " inside the command begun at offset " + std::to_string(start_.offset()));
  // Upper case (and the extra parameters) end the command; lower case gives the same command
  // and goes on with the group.
  const bool continues = letter && b >= 0x60;
  // Copied before begin_value() clears the value, digits and sign. Each command of a continued
  // group carries the offset of the one ESC that opened it.
  command_ = EscapeCommand{.offset = start_.offset(),
                           .family = family_,
                           .group = group_,
                           .parameter = static_cast<char>(continues ? b - 0x20 : b),
                           .value = value_,
                           .digits = digits_,
                           .sign = sign_,
                           .continues = continues};
  if (continues)
    begin_value();
  else
    state_ = State::between;
  return Token::command;
}

void EscapeSequenceReader::begin_value() {
  state_ = State::value;
  value_ = 0;
  digits_ = 0;
  sign_ = 0;
}

EscapeSequenceReader::Token EscapeSequenceReader::fail(std::string message) {
  error_ = std::move(message);
  return Token::error;
}

}  // namespace printers
