/*
 * Drives an event clock by hand and checks which callbacks ran and at what reading of now.
 * Callbacks are queued with a delay and an untyped pointer; in the ordering tests that pointer
 * leads to a Tagged, through which record appends the tag and the time to a shared Log. Everything
 * queued points at locals of the test, so these must live as long as the clock may still call
 * back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

using platform::hw::Clock;

namespace {

// Records which events ran, and at what time.
struct Log {
  Clock* clock;
  std::vector<std::pair<int, Clock::Tick>> ran;
};
struct Tagged {
  Log* log;
  int tag;
};
void record(void* p) {
  auto* t = static_cast<Tagged*>(p);
  t->log->ran.emplace_back(t->tag, t->log->clock->now());
}

}  // namespace

TEST(Clock, EventsRunAtTheTickTheyFallDueInTimeOrder) {
  Clock clock;
  Log log{&clock, {}};
  Tagged late{&log, 3}, early{&log, 1}, same{&log, 2}, next{&log, 0};
  clock.schedule(5, record, &late);
  clock.schedule(2, record, &early);
  clock.schedule(2, record, &same);  // equal times run in the order they were scheduled
  clock.schedule(0, record, &next);  // no delay: the very next tick
  // Four ticks reach time 4, so the event due at 5 must still be waiting.
  for (int i = 0; i < 4; ++i) clock.tick();
  EXPECT_EQ(log.ran, (std::vector<std::pair<int, Clock::Tick>>{{0, 1}, {1, 2}, {2, 2}}));
  clock.tick();
  EXPECT_EQ(log.ran.back(), (std::pair<int, Clock::Tick>{3, 5}));
  EXPECT_EQ(clock.scheduled(), 0u);
}

TEST(Clock, AdvanceRunsEveryEventItPassesAndCancelledEventsNeverRun) {
  Clock clock;
  Log log{&clock, {}};
  Tagged a{&log, 1}, b{&log, 2}, c{&log, 3};
  clock.schedule(10, record, &a);
  const Clock::EventId dropped = clock.schedule(20, record, &b);
  clock.schedule(30, record, &c);
  clock.cancel(dropped);
  clock.advance(100);
  EXPECT_EQ(clock.now(), 100u);
  ASSERT_EQ(log.ran.size(), 2u);
  EXPECT_EQ(log.ran[0].first, 1);
  EXPECT_EQ(log.ran[1].first, 3);
}

TEST(Clock, ARequestForServiceWakesTheHookAtTheNextTickOnly) {
  Clock clock;
  int wakes = 0;
  clock.set_service_hook([](void* w) { ++*static_cast<int*>(w); }, &wakes);
  for (int i = 0; i < 1000; ++i) clock.tick();
  EXPECT_EQ(wakes, 0) << "with nothing due the hook is never called";
  clock.request_service();
  EXPECT_EQ(wakes, 0);
  clock.tick();
  EXPECT_EQ(wakes, 1);
  clock.tick();
  EXPECT_EQ(wakes, 1);
}

TEST(Clock, AnEventMayScheduleTheNextOneFromInside) {
  struct Repeater {
    Clock* clock;
    int left;
    static void run(void* p) {
      auto* r = static_cast<Repeater*>(p);
      if (--r->left > 0) r->clock->schedule(3, run, r);
    }
  };
  Clock clock;
  Repeater r{&clock, 4};
  clock.schedule(3, Repeater::run, &r);
  // The runs fall at 3, 6, 9 and 12, each queued by the one before. Eleven ticks take left from 4
  // to 1; the twelfth makes it 0 and queues nothing more.
  for (int i = 0; i < 11; ++i) clock.tick();
  EXPECT_EQ(r.left, 1);
  clock.tick();
  EXPECT_EQ(r.left, 0);
}
