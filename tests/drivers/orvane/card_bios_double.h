#pragma once
// A stand-in for the resident card driver: interrupt 0x17 answered by a native handler that keeps
// what function 0 and function 3 were given, in order, and answers from a script. A block is read
// from memory at the DMA address the registers give (AL bits 17-23, BX bits 1-16, CX words), as
// the card's 16-bit channel would read it.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace orvane_test {

using Bytes = std::vector<std::uint8_t>;

// The block's colour and halftone selections.
inline constexpr int kBlack = 0, kThreeColour = 1, kFourColour = 2;
inline constexpr int kNewsprint = 0, kDiffusion = 1;

// A card record naming `printer_number`, as the configuration dialogue writes it; the driver
// reads only its first bytes.
inline std::string config_record(std::uint8_t printer_number) {
  std::string record(42, '\0');
  record[0] = static_cast<char>(printer_number);
  record[23] = static_cast<char>(0x90);
  return record;
}

struct CardBiosDouble {
  explicit CardBiosDouble(platform::Machine& m) : machine(m) {
    m.interrupts.set_vector(0x17, m.interrupts.install_native([this](platform::Regs& r) { serve(r); }, "card double"));
  }

  void serve(platform::Regs& r) {
    printers.push_back(r.dx);
    const std::uint8_t function = r.ah();
    if (function == 0) {
      const std::uint8_t answer = next(byte_answers, 0x10);
      if (answer != 0x01) stream.push_back(r.al()), transcript_byte(r.al());
      r.set_ah(answer);
    } else if (function == 3) {
      const std::uint8_t answer = next(block_answers, 0x00);
      ++block_calls;
      if (answer != 0x30 && answer != 0x01) {
        const std::uint32_t at = (std::uint32_t{r.al() & 0xFEu} << 16) + (std::uint32_t{r.bx} << 1);
        const std::uint32_t bytes = (r.cx == 0 ? 0x10000u : r.cx) * 2u;
        Bytes block(bytes);
        for (std::uint32_t i = 0; i < bytes; ++i) block[i] = machine.memory.read8(at + i);
        stream.insert(stream.end(), block.begin(), block.end());
        blocks.push_back(block);
        transcript += (transcript.empty() ? "" : " ") + std::string("[") + std::to_string(bytes) + "]";
      }
      r.set_ah(answer);
    } else if (function == 4) {
      ++end_waits;
      if (!end_answers.empty()) r.set_ah(next(end_answers, 0x04));
    }
  }

  static std::uint8_t next(std::deque<std::uint8_t>& answers, std::uint8_t otherwise) {
    if (answers.empty()) return otherwise;
    const std::uint8_t a = answers.front();
    answers.pop_front();
    return a;
  }
  void transcript_byte(std::uint8_t b) {
    static const char* kHex = "0123456789ABCDEF";
    if (!transcript.empty()) transcript += ' ';
    transcript += kHex[b >> 4];
    transcript += kHex[b & 15];
  }

  platform::Machine& machine;
  std::deque<std::uint8_t> byte_answers;   // AH for the next function-0 calls; then 0x10
  std::deque<std::uint8_t> block_answers;  // AH for the next function-3 calls; then 0x00
  std::deque<std::uint8_t> end_answers;    // AH for the next function-4 calls; then AH as called
  Bytes stream;                            // what the card took, bytes and blocks in order
  std::vector<Bytes> blocks;
  std::string transcript;                  // bytes in hex, each block as [its size]
  std::vector<std::uint16_t> printers;     // DX of every call
  unsigned block_calls = 0;
  unsigned end_waits = 0;
};

}  // namespace orvane_test
