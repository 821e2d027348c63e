#include "platform/clock.h"

namespace platform::hw {

Clock::EventId Clock::schedule(Tick delay, EventFn fn, void* context) {
  if (count_ == kMaxEvents) return 0;
  const Tick t = now();
  const Tick at = delay > kNever - t - 1 ? kNever - 1 : t + (delay == 0 ? 1 : delay);
  std::size_t i = count_;
  while (i > 0 && events_[i - 1].at > at) {
    events_[i] = events_[i - 1];
    --i;
  }
  const EventId id = next_id_++;
  if (next_id_ == 0) next_id_ = 1;
  events_[i] = Event{at, fn, context, id};
  ++count_;
  recompute_due();
  return id;
}

void Clock::cancel(EventId id) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (events_[i].id != id) continue;
    for (std::size_t k = i + 1; k < count_; ++k) events_[k - 1] = events_[k];
    --count_;
    recompute_due();
    return;
  }
}

void Clock::wake() {
  attention_ = false;
  // Each event leaves the queue before it runs, so it may schedule again or touch the bus (and
  // so wake the clock from inside) without seeing itself.
  while (count_ > 0 && events_[0].at <= now()) {
    const Event e = events_[0];
    for (std::size_t k = 1; k < count_; ++k) events_[k - 1] = events_[k];
    --count_;
    e.fn(e.context);
  }
  // The hook looks at everything the events changed; only what it changes itself asks again.
  attention_ = false;
  recompute_due();
  if (hook_) {
    hook_(hook_context_);
    recompute_due();  // the hook may have asked for attention again, or scheduled
  }
}

}  // namespace platform::hw
