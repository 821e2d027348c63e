// Command streams of the two separation printers whose raster lines carry no framing: a header
// says where the picture goes and how large it is, and the printer then takes that many lines of
// that many bytes for the pass.
//
// ASCII fields (300 dpi, bit 7 of a byte the leftmost dot):
//   ESC 'Z'                 new page
//   ESC 'N' '0' '1'         one copy
//   ESC 'I' ink y x b l     a pass: ink '1' yellow, '2' magenta, '3' cyan, '0' black; y and x in
//                           four decimal digits, bytes a line in three, lines in four; then the
//                           lines, l x b bytes
//   ESC 'P' '4'             end of the page
// Binary words (203 dpi, bit 0 of a byte the leftmost dot):
//   ESC '4' x lines y dots  once, each a 16-bit word low byte first; then yellow, magenta and cyan,
//                           each lines x dots / 8 bytes; the page ends with the last line of cyan
#include "printers/separation/page_header_printer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "printers/ink_printer.h"
#include "printers/language/command_start.h"

namespace printers {
namespace {

// Turns one job's bytes into dots on a page by stepping a state machine, and hands anything that
// departs from the command format to fail(). Command bytes reach step() one at a time and picture
// bytes reach take_data() in runs; in_data() tells which is due. Both header formats lead to
// begin_pass(), which sets the counters that take_data() works down, and end_pass() then chooses
// what follows. finish() judges from the state reached whether the job was complete, and renders
// the page either way.
constexpr Ink word_inks[] = {Ink::yellow, Ink::magenta, Ink::cyan};

// Between calls, state data means that at least one line is still due and that bytes_done_ is
// below line_bytes_. Passes with no lines or no bytes are ended at once to keep this true, since
// no byte would ever arrive to end them.
class PageHeaderPrinter final : public InkPrinter {
 public:
  PageHeaderPrinter(PageHeaderKind kind, const PageSetup& setup)
      : InkPrinter(setup, setup.page_width), kind_(kind),
        order_(kind == PageHeaderKind::ascii_fields ? BitOrder::msb_first : BitOrder::lsb_first) {}

  Page finish() override {
    // A line begun but not finished still counts as to come: with 64 lines announced and 10 and a
    // half received, the message says 54. For binary words the count covers the current ink only,
    // not the inks after it.
    if (state_ == State::data)
      fail(offset_, "stream ended inside the picture of the pass announced at offset " + std::to_string(header_offset_) +
                        " (" + std::to_string(lines_left_) + " of its " + std::to_string(lines_) + " lines still to come)");
    else if (state_ != State::command && state_ != State::ended)
      fail(offset_, "stream ended inside the command begun at offset " + std::to_string(command_start_.offset()));
    else if (state_ != State::ended)
      fail(offset_, kind_ == PageHeaderKind::ascii_fields ? "stream ended without the end of page ESC 'P' '4'"
                                                          : "stream ended before the page header");
    return render();
  }

 private:
  // ASCII fields return to command after each copies command and each pass. Binary words run
  // through command, escape, words, data and ended without coming back, so finding them in command
  // at the end means that no header had begun.
  enum class State { command, escape, copies, ink, fields, words, end_code, data, ended };

  bool in_data() const override { return state_ == State::data; }

  void step(std::uint8_t b) override {
    switch (state_) {
      case State::command:
        if (auto refused = command_start_.take(b, offset_)) return fail(offset_, std::move(*refused));
        state_ = State::escape;
        return;
      case State::escape:
        return escape(b);
      case State::copies:
        if (b != (matched_ == 0 ? '0' : '1'))
          return fail(offset_, "byte " + hex_byte(b) + " in ESC 'N' where the copies \"01\" were expected");
        if (++matched_ == 2) {
          state_ = State::command;
          if (tracing()) report(offset_ + 1, "copies: 1");
        }
        return;
      case State::ink:
        return take_ink(b);
      case State::fields:
        if (b < '0' || b > '9') return fail(offset_, "field digit " + hex_byte(b) + " is not an ASCII digit");
        field_text_[field_chars_++] = static_cast<char>(b);
        if (field_chars_ == ascii_field_chars) take_ascii_fields();
        return;
      case State::words:
        // The low byte comes first, so odd bytes are shifted up by 8: 0x40 then 0x01 gives 0x0140,
        // or 320. The bytes are ORed in, which is why escape() clears words_ beforehand.
        words_[word_bytes_ / 2] = static_cast<std::uint16_t>(words_[word_bytes_ / 2] | (b << (word_bytes_ % 2 ? 8 : 0)));
        if (++word_bytes_ == 8) take_words();
        return;
      case State::end_code:
        if (b != '4') return fail(offset_, "unknown command ESC 'P' " + hex_byte(b));
        state_ = State::ended;
        if (tracing()) report(offset_ + 1, "end of page");
        return;
      case State::data:
        return;  // taken in runs by take_data
      case State::ended:
        // ESC is the first byte of a job in both formats, so it alone is enough to offer the byte
        // to next_job(). When that declines, the byte is an error like any other here.
        if (b == 0x1B && next_job()) return;  // the next job's new page or page header
        return fail(offset_, "byte " + hex_byte(b) + " after the end of the page");
    }
  }

  void escape(std::uint8_t b) {
    if (kind_ == PageHeaderKind::binary_words) {
      if (b != '4') return fail(command_start_.offset(), "unknown command ESC " + hex_byte(b));
      if (page_started_) return fail(command_start_.offset(), "a second page header ESC '4'");
      page_started_ = true;
      header_offset_ = command_start_.offset();
      words_ = {};
      word_bytes_ = 0;
      state_ = State::words;
      return;
    }
    if (b != 'Z' && b != 'N' && b != 'I' && b != 'P') return fail(command_start_.offset(), "unknown command ESC " + hex_byte(b));
    if (b == 'Z') {
      if (page_started_) return fail(command_start_.offset(), "a second ESC 'Z' on one page");
      page_started_ = true;
      state_ = State::command;
      if (tracing()) report(offset_ + 1, "new page");
      return;
    }
    if (!page_started_) return fail(command_start_.offset(), "command before the new page ESC 'Z'");
    if (b == 'N') {
      matched_ = 0;
      state_ = State::copies;
    } else if (b == 'I') {
      header_offset_ = command_start_.offset();
      state_ = State::ink;
    } else {
      state_ = State::end_code;
    }
  }

  void take_ink(std::uint8_t b) {
    switch (b) {
      case '0': ink_ = Ink::black; break;
      case '1': ink_ = Ink::yellow; break;
      case '2': ink_ = Ink::magenta; break;
      case '3': ink_ = Ink::cyan; break;
      default: return fail(offset_, "ink " + hex_byte(b) + " in ESC 'I': the printer takes '0' to '3'");
    }
    field_chars_ = 0;
    state_ = State::fields;
  }

  // Does no checking of its own: step() has refused every non-digit before the text gets here.
  // Four digits give at most 9999, so the sum cannot overflow.
  static int number(const char* text, int chars) {
    int v = 0;
    for (int i = 0; i < chars; ++i) v = v * 10 + (text[i] - '0');
    return v;
  }

  // The fifteen digits 001002000480064 split into y 10, x 200, 48 bytes a line and 64 lines, so
  // 3072 picture bytes follow.
  void take_ascii_fields() {
    picture_y_ = number(field_text_.data(), 4);
    picture_x_ = number(field_text_.data() + 4, 4);
    begin_pass(number(field_text_.data() + 8, 3), number(field_text_.data() + 11, 4));
  }

  void take_words() {
    picture_x_ = words_[0];
    picture_y_ = words_[2];
    // The offset reported is that of the fourth word: two bytes of ESC '4' and three words of two
    // bytes come before it.
    if (words_[3] % 8 != 0) return fail(header_offset_ + 8, "dots a line " + std::to_string(words_[3]) + " is not a whole number of bytes");
    // The pass count and ink must be set before begin_pass(), which may run straight into
    // end_pass() and advance them.
    word_pass_ = 0;
    ink_ = word_inks[0];
    begin_pass(words_[3] / 8, words_[1]);
  }

  void begin_pass(int line_bytes, int lines) {
    // Rounded up to whole bytes, and one byte beyond that is still accepted: a page 1200 dots wide
    // gives 150, so 151 passes and 152 is refused.
    const int max_bytes = (std::max(page_.width(), 0) + 7) / 8;
    if (line_bytes > max_bytes + 1)
      return fail(header_offset_, "raster line of " + std::to_string(line_bytes) + " bytes is wider than the paper (" +
                                      std::to_string(max_bytes) + " bytes)");
    if (tracing())
      report(offset_ + 1, std::string(kind_ == PageHeaderKind::ascii_fields ? "ink pass header: " : "page header: ") +
                              (kind_ == PageHeaderKind::ascii_fields ? std::string(ink_name(ink_)) + ", "
                                                                     : std::string("yellow, magenta and cyan passes, ")) +
                              "picture at x " + std::to_string(picture_x_) + ", y " + std::to_string(picture_y_) + ", " +
                              std::to_string(lines) + " lines of " + byte_count(line_bytes));
    line_bytes_ = line_bytes;
    lines_ = lines;
    lines_left_ = lines;
    row_ = 0;
    bytes_done_ = 0;
    state_ = State::data;
    // Must come after state_ is set to data, or the state chosen by end_pass() would be
    // overwritten.
    if (lines_left_ == 0 || line_bytes_ == 0) end_pass();
  }

  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    // A run stops at the end of the line, so one call to place() never spans two rows.
    const std::size_t n = std::min(available, static_cast<std::size_t>(line_bytes_) - bytes_done_);
    // With picture_x_ at 200 and 10 bytes of the line done, this run starts at column 280.
    if (!place(ink_, picture_y_ + row_, picture_x_ + static_cast<int>(bytes_done_ * 8), DotRun{data, n * 8, order_}, offset_))
      return n;
    bytes_done_ += n;
    offset_ += n;
    if (bytes_done_ == static_cast<std::size_t>(line_bytes_)) {
      // offset_ has already moved past the line here, so it is the end as it stands; the reports
      // made from step() add 1 for the byte in hand.
      if (tracing())
        report_marked(offset_, "raster line: row " + std::to_string(picture_y_ + row_) + " (" + ink_name(ink_) + "), " +
                                   byte_count(line_bytes_));
      bytes_done_ = 0;
      ++row_;
      if (--lines_left_ == 0) end_pass();
    }
    return n;
  }

  void end_pass() {
    if (kind_ == PageHeaderKind::ascii_fields) {
      state_ = State::command;
      return;
    }
    // Binary words have no command between inks: the state stays data, and the next byte is the
    // first of the next ink at the same picture position.
    if (++word_pass_ == 3) {
      state_ = State::ended;
      return;
    }
    ink_ = word_inks[word_pass_];
    lines_left_ = lines_;
    row_ = 0;
    // An empty picture ends all three passes in this one chain of calls, with word_pass_ going 1,
    // 2, 3.
    if (lines_left_ == 0 || line_bytes_ == 0) return end_pass();
  }

  static constexpr int ascii_field_chars = 4 + 4 + 3 + 4;

  const PageHeaderKind kind_;
  const BitOrder order_;
  State state_ = State::command;
  CommandStart command_start_;
  std::size_t header_offset_ = 0;
  bool page_started_ = false;
  int matched_ = 0;
  std::array<char, ascii_field_chars> field_text_{};
  int field_chars_ = 0;
  std::array<std::uint16_t, 4> words_{};
  int word_bytes_ = 0;
  int word_pass_ = 0;
  Ink ink_ = Ink::black;
  int picture_x_ = 0, picture_y_ = 0;
  int line_bytes_ = 0, lines_ = 0, lines_left_ = 0;
  int row_ = 0;
  std::size_t bytes_done_ = 0;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_page_header_printer(PageHeaderKind kind, const PageSetup& setup) {
  return std::make_unique<PageHeaderPrinter>(kind, setup);
}

}  // namespace printers
