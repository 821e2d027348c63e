/*
 * Feeds printer command streams byte by byte to EscapeSequenceReader and CommandStart and checks
 * what comes back. The read helper hands each byte over with its offset, turns the resulting
 * tokens into text and stops at an error, so two table tests can compare plain lists of strings.
 * Another test watches after each byte whether the reader is still inside a command. The last one
 * takes CommandStart alone, which accepts ESC and words the refusal of other bytes.
 */
#include "printers/language/escape_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "printers/language/command_start.h"
#include "printers/language/hex_byte.h"
#include "tests/printers/stream_text.h"

namespace printers {
namespace {

using namespace printers_test;

// This syntax takes signs but has no control bytes and no extra parameters, so a form feed or a
// dollar is refused under it.
constexpr EscapeSyntax signed_syntax{.families = "&*", .single_commands = "E", .signed_values = true, .value_cap = 1000};
// The counterpart: form feed may stand between commands and a dollar may end one, but a sign is
// refused.
constexpr EscapeSyntax dollar_syntax{
    .families = "&*", .single_commands = "Eh", .controls = "\f", .extra_parameters = "$", .value_cap = 100};

// Everything the reader yields for a stream, one entry per token:
//   "@offset family group sign value digits parameter [+]"   a command (+: the group goes on)
//   "single X" / "control 0xNN" / "error: message"
std::vector<std::string> read(const EscapeSyntax& syntax, const char* stream) {
  EscapeSequenceReader reader(syntax);
  std::vector<std::string> tokens;
  std::size_t offset = 0;
  for (std::uint8_t b : bytes_of(stream)) {
    switch (reader.take(b, offset++)) {
      case EscapeSequenceReader::Token::none:
        break;
      case EscapeSequenceReader::Token::command: {
        const EscapeCommand& c = reader.command();
        tokens.push_back("@" + std::to_string(c.offset) + ' ' + c.family + ' ' + c.group + ' ' + std::to_string(c.sign) +
                         ' ' + std::to_string(c.signed_value()) + ' ' + std::to_string(c.digits) + ' ' + c.parameter +
                         (c.continues ? " +" : ""));
        break;
      }
      case EscapeSequenceReader::Token::single_command:
        tokens.push_back(std::string("single ") + static_cast<char>(reader.byte()));
        break;
      case EscapeSequenceReader::Token::control:
        tokens.push_back("control " + hex_byte(reader.byte()));
        break;
      case EscapeSequenceReader::Token::error:
        tokens.push_back("error: " + reader.error());
        // Nothing is read after an error, so an expected list that has one ends with it.
        return tokens;
    }
  }
  return tokens;
}

// The syntax is held by reference, so it must outlive the table; both syntaxes are constants at
// namespace scope.
struct ReadCase {
  const char* what;
  const EscapeSyntax& syntax;
  const char* stream;
  std::vector<std::string> tokens;
};

TEST(EscapeSequenceReader, YieldsEachCommandWithWhereItBegan) {
  // A lower-case letter is reported in upper case with the group left open, and the commands that
  // follow in that group keep the offset of the same ESC. Digits are added until the value has
  // passed the cap: with a cap of 1000, 123 still takes the 4 and becomes 1234, and 5 and 6 are
  // only counted. The digit count also tells a missing value from a written 0. A back-quote is
  // 0x60, whose upper-case form is 0x40, the @.
  const ReadCase cases[] = {
      {"a plain command", signed_syntax, "1B '*r24S'", {"@0 * r 0 24 2 S"}},
      {"no digits", signed_syntax, "1B '*rB'", {"@0 * r 0 0 0 B"}},
      {"a lower-case letter goes on with the group",
       signed_syntax,
       "1B '*r3u1A' 1B '&k3W'",
       {"@0 * r 0 3 1 U +", "@0 * r 0 1 1 A", "@7 & k 0 3 1 W"}},
      {"signs", signed_syntax, "1B '&a+40h-8H'", {"@0 & a 1 40 2 H +", "@0 & a -1 -8 1 H"}},
      {"digits past the cap are counted but not added", signed_syntax, "1B '*r123456S'", {"@0 * r 0 1234 6 S"}},
      {"single commands", dollar_syntax, "1B 'E' 1B 'h'", {"single E", "single h"}},
      {"controls between commands", dollar_syntax, "0C 1B '*t240$' 0C", {"control 0x0C", "@1 * t 0 240 3 $", "control 0x0C"}},
      {"lower case after a back-quote", dollar_syntax, "1B '&l0`'", {"@0 & l 0 0 1 @ +"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.syntax, c.stream), c.tokens) << c.what;
}

TEST(EscapeSequenceReader, RefusesWhatItCannotTakeWithTheMessageForThatByte) {
  // Which message comes depends on how far the command has got: at ESC, family or group the byte
  // is named for what was due there, and later it is reported with the offset of the command's
  // ESC. Commands completed before the error are still yielded, as the underscore case shows.
  const ReadCase cases[] = {
      {"a byte where ESC was due", signed_syntax, "'A'", {"error: byte 0x41 where a command (ESC) was expected"}},
      {"a control of another syntax", signed_syntax, "0C", {"error: byte 0x0C where a command (ESC) was expected"}},
      {"an unknown family", signed_syntax, "1B 'h'", {"error: unknown command ESC 0x68"}},
      {"a group that is no letter", signed_syntax, "1B '*R'", {"error: byte 0x52 where a command group letter was expected"}},
      {"an underscore", signed_syntax, "1B 'E' 1B '*r1_'",
       {"single E", "error: byte 0x5F inside the command begun at offset 2"}},
      {"two signs", signed_syntax, "1B '*r+-1A'", {"error: byte 0x2D inside the command begun at offset 0"}},
      {"a sign after digits", signed_syntax, "1B '*r1-A'", {"error: byte 0x2D inside the command begun at offset 0"}},
      {"a sign where values take none", dollar_syntax, "1B '*p+5X'", {"error: byte 0x2B inside the command begun at offset 0"}},
      {"a dollar where it ends nothing", signed_syntax, "1B '*t1$'", {"error: byte 0x24 inside the command begun at offset 0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.syntax, c.stream), c.tokens) << c.what;
}

TEST(EscapeSequenceReader, KnowsWhenACommandIsUnfinished) {
  struct Case {
    const char* stream;
    const char* inside;  // after each byte: 1 inside a command, 0 between commands
    std::size_t command_offset;
  };
  // The offset expected at the end is that of the last command begun, even when it is complete: in
  // the third stream it stays 1 after the closing form feed.
  const Case cases[] = {
      {"1B '*rB'", "1110", 0},
      {"1B 'E' 1B '*r3u'", "1011111", 2},  // ESC * r 3 u leaves the group open for its next value
      {"0C 1B 'h' 0C", "0100", 1},
  };
  for (const auto& c : cases) {
    EscapeSequenceReader reader(dollar_syntax);
    const auto stream = bytes_of(c.stream);
    std::string inside;
    for (std::size_t i = 0; i < stream.size(); ++i) {
      ASSERT_NE(reader.take(stream[i], i), EscapeSequenceReader::Token::error) << c.stream << " byte " << i;
      inside += reader.in_command() ? '1' : '0';
    }
    EXPECT_EQ(inside, c.inside) << c.stream;
    EXPECT_EQ(reader.command_offset(), c.command_offset) << c.stream;
  }
}

TEST(CommandStart, TakesOnlyEscAndRemembersWhereTheCommandBegan) {
  CommandStart start;
  EXPECT_EQ(start.take(0x1B, 12), std::nullopt);
  EXPECT_EQ(start.offset(), 12u);
  // 0x9B is 0x1B with the top bit set, so it shows that the whole byte is compared and not just
  // its low seven bits.
  for (std::uint8_t b : {0x00, 0x0C, 0x41, 0x9B, 0xFF}) {
    const auto refused = start.take(b, 40);
    ASSERT_TRUE(refused) << hex_byte(b);
    EXPECT_EQ(*refused, "byte " + hex_byte(b) + " where a command (ESC) was expected");
    EXPECT_EQ(start.offset(), 12u) << "a refused byte begins no command";
  }
}

}  // namespace
}  // namespace printers
