/*
 * Keeps keystrokes in a ring that the BIOS service reads, topped up by outside Esc requests.
 */
#include "platform/keyboard.h"

namespace platform {

bool Keyboard::press(std::uint8_t ascii, std::uint8_t scan) {
  // Equal indices mean empty, so one of the 16 slots stays unused and 15 keys fit.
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

void Keyboard::take_request() {
  // The permission is asked first, so a refusal leaves the flag set for a later check.
  if ((!deliver_now_ || deliver_now_()) && esc_request_->exchange(false)) press(kEsc, 0x01);
}

void Keyboard::install_bios(InterruptSystem& interrupts) {
  interrupts.set_vector(0x16, interrupts.install_member<Keyboard, &Keyboard::bios_service>(this, "keyboard BIOS"));
}

}  // namespace platform
