#pragma once
// The keyboard and its type-ahead buffer, with the keyboard BIOS (interrupt 0x16) over it.
//
// Keys come from a test script (press/type) or from a bridge to the real terminal, which only sets
// an atomic request flag from the side; the check a driver makes per printer byte reads that flag
// and never makes a system call.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/interrupts.h"

namespace platform {

constexpr std::uint8_t kEsc = 0x1B;

class Keyboard {
 public:
  static constexpr std::size_t kCapacity = 15;  // the BIOS buffer holds 15 keystrokes

  // Queues one keystroke: ASCII code in the low byte, scan code in the high byte.
  bool press(std::uint8_t ascii, std::uint8_t scan = 0);
  void type(std::string_view text) {
    for (char c : text) press(static_cast<std::uint8_t>(c));
  }

  // An outside source of Esc keystrokes (the terminal bridge, a Ctrl-C handler): when the flag
  // is found set it is cleared and an Esc joins the buffer. With `deliver_now`, the request waits
  // in the flag until `deliver_now` says it may come (while the printer is stuck, say), so that a
  // host can end the job between two lines instead.
  void set_esc_request(std::atomic<bool>* flag, std::function<bool()> deliver_now = {}) {
    esc_request_ = flag;
    deliver_now_ = std::move(deliver_now);
  }
  // Called by a read that finds the buffer empty; returns a key or nothing. Without one, reads of
  // an empty keyboard return nothing instead of waiting for ever.
  void set_wait_source(std::function<std::optional<std::uint16_t>()> source) { wait_source_ = std::move(source); }

  bool key_waiting() {
    ++status_checks;
    if (esc_request_ && esc_request_->load(std::memory_order_relaxed)) [[unlikely]]
      take_request();
    return head_ != tail_;
  }
  // True while no outside request waits to become an Esc; key_waiting() then only counts the
  // check and looks at the buffer, as key_waiting_here() does without looking at the request.
  bool no_outside_request() const { return !esc_request_ || !esc_request_->load(std::memory_order_relaxed); }
  bool key_waiting_here() {
    ++status_checks;
    return head_ != tail_;
  }
  std::optional<std::uint16_t> peek() { return key_waiting() ? std::optional<std::uint16_t>(buffer_[head_]) : std::nullopt; }
  // Removes and returns the next key, waiting through the wait source when there is none.
  std::optional<std::uint16_t> take();
  std::size_t pending() const { return (tail_ + buffer_.size() - head_) % buffer_.size(); }

  // Interrupt 0x16 functions 00h (read) and 01h (status).
  void install_bios(InterruptSystem& interrupts);
  void bios_service(Regs& r) {
    if (r.ah() == 0x01) {  // keystroke status: ZF clear and AX = key when one waits
      if (key_waiting()) {
        r.zero = false;
        r.ax = buffer_[head_];
      } else {
        r.zero = true;
      }
    } else if (r.ah() == 0x00) {  // read keystroke: AL = ASCII, AH = scan code
      r.ax = take().value_or(0);
    }
  }

  std::uint64_t status_checks = 0;  // how often a program asked whether a key waits

 private:
  std::array<std::uint16_t, kCapacity + 1> buffer_{};
  std::size_t head_ = 0, tail_ = 0;
  // Out of line, so that the check a driver makes per printer byte stays small.
  void take_request();

  std::atomic<bool>* esc_request_ = nullptr;
  std::function<bool()> deliver_now_;
  std::function<std::optional<std::uint16_t>()> wait_source_;
};

}  // namespace platform
