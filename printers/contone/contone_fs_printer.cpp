// The command language of the 160-dpi continuous-tone printer:
//   ESC c 1               reset
//   FS y 0,2,8,1,1.       pixel format: 8-bit samples, three planes (the only format taken)
//   FS e x,y,0.           origin of the next image in dots from the page's corner
//   FS v 4.               image format version
//   FS \ w,h,0,1/1,1/1,.  an image of w x h pixels follows: h lines, each its red, green and blue
//                         planes of w samples (light values) one after the other
//   ESC \ -               end of the image;   ESC \ .   end of the job: the page comes out
// Parameters are ASCII between the command letter and the '.', separated by commas.
#include "printers/contone/contone_fs_printer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "printers/ink_printer.h"

namespace printers {
namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t fs = 0x1C;
constexpr std::size_t max_parameters = 64;  // bytes of one command's parameter text

class ContoneFsPrinter final : public InkPrinter {
 public:
  explicit ContoneFsPrinter(const PageSetup& setup) : InkPrinter(setup, setup.page_width) {}

  // Picks the message from the state the stream stopped in, then renders in every case. An empty
  // stream passes without a failure, as started_ is still false.
  Page finish() override {
    if (state_ == State::data)
      fail(offset_, "stream ended inside the image, at line " + std::to_string(line_) + " of " + std::to_string(height_));
    else if (state_ != State::text)
      fail(offset_, "stream ended inside the command begun at offset " + std::to_string(command_offset_));
    else if (started_ && !job_ended_)
      fail(offset_, "stream ended without the end of the job (ESC \\ .)");
    return render();
  }

 private:
  enum class State { text, escape, escape_backslash, escape_c, fs_letter, parameters, data };

  bool in_data() const override { return state_ == State::data; }

  // Fills row_ across calls, since a run of bytes may stop in the middle of a line. Returns how
  // many bytes it used, which is fewer than available when the image ends first, so that what
  // follows can be read as commands.
  std::size_t take_data(const std::uint8_t* data, std::size_t available) override {
    const std::size_t line_bytes = 3 * static_cast<std::size_t>(width_);
    std::size_t taken = 0;
    while (taken < available && state_ == State::data) {
      const std::size_t n = std::min(available - taken, line_bytes - filled_);
      std::copy_n(data + taken, n, row_.begin() + static_cast<long>(filled_));
      filled_ += n;
      taken += n;
      offset_ += n;
      if (filled_ == line_bytes) {
        // For a width of 2 the row is R R G G B B: the planes start at 0, 2 and 4, and the step
        // within a plane is 1.
        const std::size_t w = static_cast<std::size_t>(width_);
        if (!place_light(origin_y_ + line_, origin_x_, LightRun{row_.data(), row_.data() + w, row_.data() + 2 * w, w, 1}, offset_))
          return taken;
        // offset_ is already past the line here, so it is passed as it is, where step() adds 1 for
        // the byte still being handled.
        if (tracing())
          report_marked(offset_, "image line " + std::to_string(line_ + 1) + " of " + std::to_string(height_) + ": " +
                                     std::to_string(width_) + " pixels at row " + std::to_string(origin_y_ + line_));
        filled_ = 0;
        // line_ counts finished lines from 0: with a height of 4 the fourth line makes it 4 and
        // ends the image.
        if (++line_ == height_) state_ = State::text;
      }
    }
    return taken;
  }

  void step(std::uint8_t b) override {
    switch (state_) {
      case State::text:
        // A command after the end of the job begins the next one.
        if (job_ended_ && (b == esc || b == fs) && next_job()) return;
        command_offset_ = offset_;
        if (b == esc) {
          state_ = State::escape;
        } else if (b == fs) {
          state_ = State::fs_letter;
        } else {
          fail(offset_, "byte " + hex_byte(b) + " where a command (ESC or FS) was expected");
        }
        return;
      case State::escape:
        if (b == 'c') {
          state_ = State::escape_c;
        } else if (b == '\\') {
          state_ = State::escape_backslash;
        } else {
          fail(offset_, "unknown command ESC " + hex_byte(b));
        }
        return;
      case State::escape_c:
        if (b != '1') return fail(offset_, "unknown command ESC c " + hex_byte(b));
        started_ = true;
        job_ended_ = false;
        state_ = State::text;
        if (tracing()) report(offset_ + 1, "reset (ESC c 1)");
        return;
      case State::escape_backslash:
        state_ = State::text;
        if (b == '-') {
          if (!image_seen_) fail(offset_, "end of image (ESC \\ -) with no image");
          if (tracing()) report(offset_ + 1, "end of image (ESC \\ -)");
          return;
        }
        if (b == '.') {
          job_ended_ = true;
          if (tracing()) report(offset_ + 1, "end of job (ESC \\ .): the page comes out");
          return;
        }
        return fail(offset_, "unknown command ESC \\ " + hex_byte(b));
      case State::fs_letter:
        if (b != 'y' && b != 'e' && b != 'v' && b != '\\') return fail(offset_, "unknown command FS " + hex_byte(b));
        letter_ = static_cast<char>(b);
        parameters_.clear();
        state_ = State::parameters;
        return;
      case State::parameters:
        if (b == '.') {
          // Set before execute(), which moves on to State::data for FS \; set afterwards, it would
          // undo that and the samples would be parsed as commands.
          state_ = State::text;
          execute();
          if (tracing() && !error_) trace_command();
          return;
        }
        // No minus sign gets through, so numbers() never yields a negative value.
        if (!((b >= '0' && b <= '9') || b == ',' || b == '/')) return fail(offset_, "byte " + hex_byte(b) + " in the parameters of FS " + letter_);
        // Checked before the append: 64 bytes fit and the 65th fails, the closing '.' not counted.
        if (parameters_.size() == max_parameters) return fail(offset_, "parameters of FS " + std::string(1, letter_) + " too long");
        parameters_ += static_cast<char>(b);
        return;
      case State::data:
        return;
    }
  }

  // The comma-separated numbers of the parameter text (a fraction counts as its numerator).
  std::vector<long> numbers() const {
    // Starts with one 0, so even empty text gives one number. Each comma opens another:
    // 8,4,0,1/1,1/1, becomes 8, 4, 0, 1, 1, 0.
    std::vector<long> out{0};
    bool in_fraction = false;
    for (char c : parameters_) {
      if (c == ',') {
        out.push_back(0);
        in_fraction = false;
      } else if (c == '/') {
        in_fraction = true;
      } else if (!in_fraction && out.back() < 100000) {
        out.back() = out.back() * 10 + (c - '0');
      }
    }
    return out;
  }

  void execute() {
    const std::vector<long> n = numbers();
    const std::string name = std::string("FS ") + letter_ + " " + parameters_ + ".";
    switch (letter_) {
      case 'y':
        // The text is compared as it stands, so the same numbers spelt otherwise, such as
        // 0,2,8,1,01, are refused.
        if (parameters_ != "0,2,8,1,1") return fail(offset_, "unsupported pixel format " + name);
        format_set_ = true;
        return;
      case 'e':
        if (n.size() < 2) return fail(offset_, "origin needs x and y: " + name);
        origin_x_ = static_cast<int>(n[0]);
        origin_y_ = static_cast<int>(n[1]);
        return;
      case 'v':
        return;
      case '\\':
        if (!format_set_) return fail(offset_, "image before its pixel format (FS y)");
        // A height of 0 would never match ++line_ in take_data(), so the image would not end; a
        // width of 0 would give lines without bytes.
        if (n.size() < 2 || n[0] < 1 || n[1] < 1) return fail(offset_, "image without a size: " + name);
        width_ = static_cast<int>(n[0]);
        height_ = static_cast<int>(n[1]);
        // Only a warning: the full width still has to be read, or the next plane would start at
        // the wrong byte.
        if (origin_x_ + width_ > page_.width())
          warn(offset_, "image of " + std::to_string(width_) + " pixels at x " + std::to_string(origin_x_) +
                            " runs past the right edge of the paper (" + std::to_string(page_.width()) + " dots)");
        // This size must equal line_bytes in take_data(), which copies into row_ without growing
        // it.
        row_.assign(3 * static_cast<std::size_t>(width_), 0);
        filled_ = 0;
        line_ = 0;
        image_seen_ = true;
        state_ = State::data;
        return;
      default:
        return;
    }
  }

  // The FS command just executed, in words.
  void trace_command() {
    const std::string name = std::string("FS ") + letter_ + " " + parameters_ + ".";
    switch (letter_) {
      case 'y': return report(offset_ + 1, name + ": pixel format, 8-bit samples in three planes");
      case 'e':
        return report(offset_ + 1, name + ": origin at x " + std::to_string(origin_x_) + ", y " + std::to_string(origin_y_));
      case 'v': return report(offset_ + 1, name + ": image format version");
      default:
        return report(offset_ + 1, name + ": an image of " + std::to_string(width_) + " x " + std::to_string(height_) +
                                       " pixels follows, a line its red, green and blue planes");
    }
  }

  State state_ = State::text;
  std::size_t command_offset_ = 0;
  char letter_ = 0;
  std::string parameters_;
  bool started_ = false, job_ended_ = false, format_set_ = false, image_seen_ = false;
  int origin_x_ = 0, origin_y_ = 0;
  int width_ = 0, height_ = 0, line_ = 0;
  std::vector<std::uint8_t> row_;
  // Bytes of the current line already in row_, kept between calls of take_data().
  std::size_t filled_ = 0;
};

}  // namespace

std::unique_ptr<VirtualPrinter> make_contone_fs_printer(const PageSetup& setup) {
  return std::make_unique<ContoneFsPrinter>(setup);
}

}  // namespace printers
