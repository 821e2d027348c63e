#include "platform/keyboard.h"

namespace platform {

bool Keyboard::press(std::uint8_t ascii, std::uint8_t scan) {
  const std::size_t next = (tail_ + 1) % buffer_.size();
  if (next == head_) return false;  // buffer full: the keystroke is lost
  buffer_[tail_] = static_cast<std::uint16_t>((scan << 8) | ascii);
  tail_ = next;
  return true;
}

std::optional<std::uint16_t> Keyboard::take() {
  if (!key_waiting()) {
    if (!wait_source_) return std::nullopt;
    return wait_source_();
  }
  const std::uint16_t key = buffer_[head_];
  head_ = (head_ + 1) % buffer_.size();
  return key;
}

void Keyboard::install_bios(InterruptSystem& interrupts) {
  const FarPtr at = interrupts.install_native(
      [this](Regs& r) {
        switch (r.ah()) {
          case 0x00:  // read keystroke: AL = ASCII, AH = scan code
            r.ax = take().value_or(0);
            break;
          case 0x01:  // keystroke status: ZF clear and AX = key when one waits
            if (auto key = peek()) {
              r.zero = false;
              r.ax = *key;
            } else {
              r.zero = true;
            }
            break;
          default:
            break;
        }
      },
      "keyboard BIOS");
  interrupts.set_vector(0x16, at);
}

}  // namespace platform
