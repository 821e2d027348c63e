// orvcfg as a DOS program: the dialogue, then the record written once into a new file.
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/cards/card_settings.h"
#include "platform/dos/dos_text.h"
#include "tools/orvcfg/answers.h"
#include "tools/orvcfg/orvcfg.h"

namespace tools::orvcfg {

namespace {

using platform::DosText;
using platform::ProgramEnv;
using platform::Regs;
using platform::cards::CardConfig;

constexpr char kLineBreak[] = "\r\n";
constexpr char kBanner[] = "Orvane Personal Computer Interface Driver initialization. Version 1.00\n\r";
constexpr char kPrinterPrompt[] = "Enter printer number (0,1,2,3) ? ";
constexpr char kBasePrompt[] = "Enter interface base address in hexadecimal ? ";
constexpr char kBaseRange[] = "ERROR...Interface base address must be between 000h to 3FCh. ";
constexpr char kBaseLowBits[] = "ERROR...Last two bits of interface base address must be zero. ";
constexpr char kIrqPrompt[] = "Enter interface interrupt switch setting (3,4,5,7,10,11,12,15) ? ";
constexpr char kDmaPrompt[] = "Enter DMA channel number switch setting (5,6,7) ? ";
constexpr char kCreateFailed[] = "ERROR...Can not create disk file orvtmp.dat. ";
constexpr char kWriteFailed[] = "ERROR...problem writing to disk file. ";
constexpr char kCloseFailed[] = "ERROR...Can not close disk file. ";

constexpr std::uint8_t kEnter = 0x0D;
constexpr std::uint8_t kAnswerRoom = 5;  // four characters and the Enter

struct OrvcfgData {
  DosText<sizeof kLineBreak> line_break{kLineBreak};
  DosText<sizeof kBanner> banner{kBanner};
  DosText<sizeof kPrinterPrompt> printer_prompt{kPrinterPrompt};
  DosText<sizeof kBasePrompt> base_prompt{kBasePrompt};
  DosText<sizeof kBaseRange> base_range{kBaseRange};
  DosText<sizeof kBaseLowBits> base_low_bits{kBaseLowBits};
  DosText<sizeof kIrqPrompt> irq_prompt{kIrqPrompt};
  DosText<sizeof kDmaPrompt> dma_prompt{kDmaPrompt};
  DosText<sizeof kCreateFailed> create_failed{kCreateFailed};
  DosText<sizeof kWriteFailed> write_failed{kWriteFailed};
  DosText<sizeof kCloseFailed> close_failed{kCloseFailed};
  char file_name[21] = "c:\\orvane\\orvtmp.dat";
  std::uint8_t answer[2 + kAnswerRoom] = {kAnswerRoom};  // line input: room, count, characters
  CardConfig config;
};

class Dialogue {
 public:
  Dialogue(OrvcfgData& d, ProgramEnv& env) : d_(d), env_(env) {}

  void show(const void* text) { env_.display(text); }
  // A message on a line of its own.
  void complain(const void* text) {
    show(d_.line_break.chars);
    report(text);
  }
  void report(const void* text) {
    show(text);
    show(d_.line_break.chars);
  }

  // Function 01h, then the line break every answer gets.
  std::uint8_t key() {
    Regs r;
    r.ax = 0x0100;
    const std::uint8_t c = env_.dos(r).al();
    show(d_.line_break.chars);
    return c;
  }

  // Function 0Ah, then the line break. Nothing when the input ended before a character came; a
  // last line without its line end still counts.
  std::optional<std::string_view> line() {
    Regs r;
    r.ax = 0x0A00;
    const auto at = env_.far(d_.answer);
    r.ds = at.segment;
    r.dx = at.offset;
    env_.dos(r);
    show(d_.line_break.chars);
    if (ended() && d_.answer[1] == 0) return std::nullopt;
    return std::string_view{reinterpret_cast<const char*>(d_.answer + 2), d_.answer[1]};
  }

  Regs call(std::uint16_t ax, const void* p, std::uint16_t bx = 0, std::uint16_t cx = 0) { return env_.call(ax, p, bx, cx); }

  bool ended() const { return env_.input_ended(); }

  // Asks `prompt` until the decimal answer is a setting `accepted` takes; nothing when the input
  // ends first.
  std::optional<std::uint8_t> setting(const void* prompt, bool (*accepted)(unsigned)) {
    for (;;) {
      show(d_.line_break.chars);
      show(prompt);
      const auto answer = line();
      if (!answer) return std::nullopt;
      const auto value = parse_decimal(*answer);
      if (value && accepted(*value)) return static_cast<std::uint8_t>(*value);
    }
  }

 private:
  OrvcfgData& d_;
  ProgramEnv& env_;
};

void orvcfg_main(OrvcfgData& d, ProgramEnv& env) {
  Dialogue ask(d, env);
  CardConfig& config = d.config;
  config.set_ready_status(CardConfig::kReadyStatus);
  ask.show(d.line_break.chars);
  ask.show(d.banner.chars);
  ask.show(d.line_break.chars);

  // A key code below '0', taken as a signed byte (so 0x80-0xFF too), asks again; Enter keeps 0;
  // any other key gives its low two bits.
  for (;;) {
    config.set_printer_number(0);
    ask.show(d.printer_prompt.chars);
    const std::uint8_t key = ask.key();
    if (ask.ended()) return env.exit(0);
    if (key == kEnter) break;
    if (static_cast<std::int8_t>(key) <= 0x2F) continue;
    config.set_printer_number(key & 3);
    break;
  }

  for (;;) {
    ask.show(d.line_break.chars);
    ask.show(d.base_prompt.chars);
    const auto answer = ask.line();
    if (!answer) return env.exit(0);
    const auto base = parse_hex(*answer);
    if (!base) continue;
    // The low bits are looked at first: 3FD names a misaligned card before one out of range.
    if (*base & 3) {
      ask.complain(d.base_low_bits.chars);
      continue;
    }
    if (*base > platform::cards::kMaxBaseAddress) {
      ask.complain(d.base_range.chars);
      continue;
    }
    config.set_base_address(*base);
    break;
  }

  const auto irq = ask.setting(d.irq_prompt.chars, platform::cards::irq_setting_accepted);
  if (!irq) return env.exit(0);
  config.set_irq_setting(*irq);
  // Channels 1 and 3 are taken too, though the question names only 5, 6 and 7.
  const auto dma = ask.setting(d.dma_prompt.chars, platform::cards::dma_setting_accepted);
  if (!dma) return env.exit(0);
  config.set_dma_setting(*dma);

  config.set_dma(platform::cards::kDmaRecords[config.dma_setting()]);
  config.set_irq(platform::cards::kIrqRecords[config.irq_setting()]);

  // Create new: an existing file stays as it is.
  const Regs created = ask.call(0x5B00, d.file_name);
  if (created.carry) {
    ask.report(d.create_failed.chars);
    return env.exit(0);
  }
  const std::uint16_t handle = created.ax;
  const Regs written = ask.call(0x4000, config.bytes().data(), handle, CardConfig::kSize);
  if (written.carry || written.ax != CardConfig::kSize) {
    ask.report(d.write_failed.chars);
  }
  if (ask.call(0x3E00, nullptr, handle).carry) {
    ask.report(d.close_failed.chars);
  }
  env.exit(0);
}

}  // namespace

const platform::ProgramImage kProgram = platform::make_program_image<OrvcfgData, orvcfg_main>("orvcfg");

}  // namespace tools::orvcfg
