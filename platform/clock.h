#pragma once
// The machine's time. One tick is one bus access or one software interrupt: that is the only
// way time passes, so a run is the same every time. Devices schedule events at a tick; when the
// clock reaches the earliest of them, or when something asked for attention (an interrupt became
// pending, the processor enabled interrupts), the clock runs the due events and then its service
// hook, which the machine uses to deliver interrupts.
//
// The per-access cost is an increment and a compare; everything else is out of line.
#include <array>
#include <cstdint>
#include <limits>

namespace platform::hw {

class Clock {
 public:
  using Tick = std::uint64_t;
  using EventFn = void (*)(void* context);
  using EventId = std::uint32_t;
  static constexpr Tick kNever = std::numeric_limits<Tick>::max();
  static constexpr std::size_t kMaxEvents = 32;

  Tick now() const { return due_ - static_cast<Tick>(left_); }

  // One bus access or software interrupt has happened.
  void tick() {
    if (--left_ <= 0) [[unlikely]]
      wake();
  }
  // `ticks` of time spent at once (the accesses of one BIOS call, a countdown loop, a wait): the
  // events that fell due meanwhile run now.
  void advance(std::uint32_t ticks) {
    if ((left_ -= ticks) <= 0) [[unlikely]]
      wake();
  }

  // `ticks` counted without running what falls due: the next tick() or advance() does. For
  // accesses that are always followed closely by one that looks.
  void count(std::uint32_t ticks) { left_ -= ticks; }

  // True when `ticks` more ticks reach nothing that is due now: code that knows nothing it runs
  // meanwhile schedules an event or asks for service may count them at once.
  bool nothing_due_within(std::uint32_t ticks) const { return left_ > static_cast<std::int64_t>(ticks); }
  // How many rounds of `per_round` ticks, counted one after another, each find nothing due within
  // `lookahead` ticks at their start (nothing_due_within(lookahead) true before every one): what
  // a run of such rounds may count at once.
  std::uint64_t rounds_before_due(std::uint32_t lookahead, std::uint32_t per_round) const {
    if (left_ <= static_cast<std::int64_t>(lookahead)) return 0;
    return static_cast<std::uint64_t>(left_ - lookahead - 1) / per_round + 1;
  }

  // Runs `fn(context)` once the clock has advanced `delay` more ticks (0: at the next tick).
  // Returns an id for cancel(); 0 when the queue is full.
  EventId schedule(Tick delay, EventFn fn, void* context);
  // Drops a scheduled event that has not run yet; unknown ids are ignored.
  void cancel(EventId id);
  std::size_t scheduled() const { return count_; }

  // Something changed that may need service at the next tick (an interrupt request, an unmask,
  // interrupts enabled). Cheap and safe to call when nothing is actually due.
  void request_service() {
    attention_ = true;
    set_due(now() + 1);
  }
  // Called after the due events of every wake-up.
  void set_service_hook(EventFn hook, void* context) {
    hook_ = hook;
    hook_context_ = context;
  }

 private:
  struct Event {
    Tick at;
    EventFn fn;
    void* context;
    EventId id;
  };
  [[gnu::noinline, gnu::cold]] void wake();
  // The next tick that must wake the clock; time itself is kept as the distance to it, so a tick
  // is one decrement.
  void set_due(Tick at) {
    const Tick t = now();
    due_ = at > t ? at : t + 1;
    const Tick left = due_ - t;
    left_ = left > kMaxLeft ? kMaxLeft : static_cast<std::int64_t>(left);
    due_ = t + static_cast<Tick>(left_);
  }
  void recompute_due() { set_due(attention_ ? now() + 1 : (count_ ? events_[0].at : kNever)); }

  static constexpr std::int64_t kMaxLeft = std::int64_t{1} << 62;  // "never", in reach of the counter
  Tick due_ = kMaxLeft;
  std::int64_t left_ = kMaxLeft;  // ticks from now to due_; 0 or below: due
  bool attention_ = false;
  std::array<Event, kMaxEvents> events_{};  // sorted by time, earliest first; equal times in order of scheduling
  std::size_t count_ = 0;
  EventId next_id_ = 1;
  EventFn hook_ = nullptr;
  void* hook_context_ = nullptr;
};

}  // namespace platform::hw
