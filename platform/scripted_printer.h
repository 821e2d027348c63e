#pragma once
// The virtual printer hardware behind a port: takes every strobed byte into a sink (through a
// fixed block buffer, so the sink sees blocks), and answers status polls from a script of
// conditions so that tests can make it busy, off line, in error, out of paper, or slow.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <deque>

#include "platform/byte_sink.h"
#include "platform/printer_device.h"

namespace platform {

struct PrinterCondition {
  bool busy = false;
  bool selected = true;
  bool paper_out = false;
  bool error = false;

  std::uint8_t status_lines() const {
    std::uint8_t s = port_status::kNotAck;
    if (!busy) s |= port_status::kNotBusy;
    if (paper_out) s |= port_status::kPaperOut;
    if (selected) s |= port_status::kSelected;
    if (!error) s |= port_status::kNotError;
    return s;
  }
  static PrinterCondition ready() { return {}; }
  static PrinterCondition busy_now() { return {.busy = true}; }
  static PrinterCondition off_line() { return {.selected = false}; }
  static PrinterCondition io_error() { return {.error = true}; }
  static PrinterCondition out_of_paper() { return {.paper_out = true}; }
};

class ScriptedPrinter final : public PrinterDevice {
 public:
  ScriptedPrinter() = default;
  explicit ScriptedPrinter(ByteSink& sink) : sink_(&sink) {}

  void set_sink(ByteSink* sink) {
    flush();
    sink_ = sink;
  }

  // The next `polls` status reads show `condition`; then the script goes on, and when it is
  // used up the printer shows its idle condition (ready unless set otherwise).
  void script(PrinterCondition condition, std::uint64_t polls) {
    if (polls == 0) return;
    steps_.push_back({condition, polls});
    scripted_polls_ += polls;
  }
  void busy_for(std::uint64_t polls) { script(PrinterCondition::busy_now(), polls); }
  void set_idle(PrinterCondition condition) { idle_lines_ = condition.status_lines(); }

  std::uint8_t status_lines() override {
    ++status_polls;
    if (scripted_polls_ == 0) [[likely]]
      return idle_lines_;
    return next_scripted();
  }

  void strobe(std::uint8_t byte) override {
    ++bytes_received;
    buffer_[fill_++] = byte;
    if (fill_ == buffer_.size()) flush();
  }

  // True while the script is used up: every status read shows the idle lines until the script
  // is added to, so a run of reads can be answered at once.
  bool idle() const { return scripted_polls_ == 0; }
  std::uint8_t idle_lines() const { return idle_lines_; }
  // `polls` status reads of the idle printer and `count` strobed bytes, with the effects of that
  // many status_lines() and strobe() calls.
  void take_run(const std::uint8_t* bytes, std::size_t count, std::uint64_t polls) {
    status_polls += polls;
    bytes_received += count;
    while (count) {
      const std::size_t n = std::min(count, buffer_.size() - fill_);
      std::memcpy(buffer_.data() + fill_, bytes, n);
      fill_ += n;
      bytes += n;
      count -= n;
      if (fill_ == buffer_.size()) flush();
    }
  }

  void flush() override {
    if (fill_ && sink_) sink_->write(buffer_.data(), fill_);
    fill_ = 0;
    if (sink_) sink_->flush();
  }

  std::uint64_t status_polls = 0;
  std::uint64_t bytes_received = 0;

 private:
  // Out of line, so that polling an idle printer stays a leaf call.
  [[gnu::noinline]] std::uint8_t next_scripted() {
    --scripted_polls_;
    while (!steps_.empty()) {
      Step& s = steps_.front();
      if (s.polls > 0) {
        --s.polls;
        const std::uint8_t lines = s.condition.status_lines();
        if (s.polls == 0) steps_.pop_front();
        return lines;
      }
      steps_.pop_front();
    }
    return idle_lines_;
  }

  struct Step {
    PrinterCondition condition;
    std::uint64_t polls;
  };
  ByteSink* sink_ = nullptr;
  std::deque<Step> steps_;
  std::uint64_t scripted_polls_ = 0;
  std::uint8_t idle_lines_ = PrinterCondition::ready().status_lines();
  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t fill_ = 0;
};

}  // namespace platform
