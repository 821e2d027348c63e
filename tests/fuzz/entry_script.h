#pragma once
// An input of the module-entry fuzzer read as a script: the first byte picks the module, then
// each step is one operation byte and its operands. Steps call the entry, write parts of the
// block, write a plausible picture geometry, fill the line, press Esc or make the printer busy.
// Operands past the end of the input read as zero.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

// The low three bits of an operation byte.
enum class Step : std::uint8_t {
  call = 0,       // the function code in bits 3-5; 7 there: a 16-bit code follows (low byte first)
  poke = 3,       // offset in the block (mod 74), a count 1-4, and that many bytes
  geometry = 4,   // source width (2 bytes), source height, output scale across and down, bits, positions
  escape = 5,     // Esc on the keyboard
  busy = 6,       // the printer busy for the next (operand × 8) status polls
  selections = 7  // dither, colour and paper selections, black level, contrast, brightness
};
// Operation bytes 1 and 2 are calls too, so that calls are the commonest step.

class ScriptReader {
 public:
  explicit ScriptReader(std::span<const std::uint8_t> input) : input_(input) {}
  bool done() const { return at_ >= input_.size(); }
  std::uint8_t byte() { return at_ < input_.size() ? input_[at_++] : 0; }
  std::uint16_t word() {
    const std::uint8_t low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
  }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t at_ = 0;
};

// Writes scripts, for the seed corpus.
struct ScriptWriter {
  std::vector<std::uint8_t> bytes;
  explicit ScriptWriter(std::uint8_t module_index) : bytes{module_index} {}
  void call(std::uint16_t code) {
    if (code < 7) {
      bytes.push_back(static_cast<std::uint8_t>(code << 3));
    } else {
      bytes.push_back(7 << 3);
      bytes.push_back(static_cast<std::uint8_t>(code));
      bytes.push_back(static_cast<std::uint8_t>(code >> 8));
    }
  }
  void geometry(std::uint16_t source_width, std::uint8_t source_height, std::uint8_t scale_across, std::uint8_t scale_down,
                std::uint8_t bits, std::uint8_t position) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(Step::geometry), static_cast<std::uint8_t>(source_width),
                               static_cast<std::uint8_t>(source_width >> 8), source_height, scale_across, scale_down, bits,
                               position});
  }
  void selections(std::uint8_t dither, std::uint8_t color, std::uint8_t paper) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(Step::selections), dither, color, paper, 50, 0, 0});
  }
  void step(Step s) { bytes.push_back(static_cast<std::uint8_t>(s)); }
};

}  // namespace fuzz
