/*
 * Tests FakeClock, whose time moves when a test advances it, and the real clock's timer thread.
 * Scheduled calls, sleeping threads and condition waits all show up in pending(), so a test with
 * threads waits for that count before it moves time. Monotonic and wall time are checked
 * separately, because setting the wall clock must leave the other alone.
 */
#include "utils/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "utils/channel.hpp"

namespace {

using namespace std::chrono_literals;
using utils::Clock;
using utils::FakeClock;

// A single advance of 30 ms passes four deadlines, and each call must see the clock at its own
// instant, such as "a@10", not at 30. Calls with equal deadlines, b1 and b2, run in the order they
// were scheduled.
TEST(FakeClock, ScheduledCallsRunInDeadlineOrderAtTheirOwnInstants) {
  FakeClock clock;
  const auto start = clock.now();
  std::vector<std::string> ran;
  auto record = [&](std::string name) {
    return [&, name] { ran.push_back(name + "@" + std::to_string((clock.now() - start) / 1ms)); };
  };
  (void)clock.call_at(start + 30ms, record("c"));
  (void)clock.call_at(start + 10ms, record("a"));
  (void)clock.call_at(start + 20ms, record("b1"));
  (void)clock.call_at(start + 20ms, record("b2"));
  (void)clock.call_at(start + 50ms, record("late"));

  clock.advance(30ms);

  EXPECT_EQ(ran, (std::vector<std::string>{"a@10", "b1@20", "b2@20", "c@30"}));
  EXPECT_EQ(clock.now(), start + 30ms);
  EXPECT_EQ(clock.pending(), 1u);
  EXPECT_EQ(clock.next_deadline(), start + 50ms);
}

// cancel returns true only while the call is still waiting, so it is false the second time and
// false after the call has run. A call already due runs inside call_at, so its id is spent by the
// time it is returned.
TEST(FakeClock, CancelledCallNeverRunsAndDueCallRunsAtOnce) {
  FakeClock clock;
  int runs = 0;
  auto id = clock.call_at(clock.now() + 1s, [&] { ++runs; });
  EXPECT_TRUE(clock.cancel(id));
  EXPECT_FALSE(clock.cancel(id));
  clock.advance(2s);
  EXPECT_EQ(runs, 0);

  auto due = clock.call_at(clock.now(), [&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(clock.cancel(due));
  EXPECT_EQ(clock.pending(), 0u);
}

TEST(FakeClock, WakesSleepingThreadsOneDeadlineAtATime) {
  FakeClock clock;
  auto [tx, rx] = utils::channel<std::string>();
  std::vector<std::jthread> sleepers;
  // Started out of deadline order, so the order of waking cannot simply follow the order of
  // starting.
  for (auto [name, delay] : {std::pair{"3s", 3s}, std::pair{"1s", 1s}, std::pair{"2s", 2s}}) {
    sleepers.emplace_back([&clock, tx = tx, name, delay] {
      const auto deadline = clock.now() + delay;
      clock.sleep_until(deadline);
      (void)tx.send(clock.now() >= deadline ? name : std::string("early"));
    });
  }
  // Each thread works out its deadline from clock.now(), so time must not move until all three are
  // waiting, or a late one would get a later deadline.
  ASSERT_TRUE(clock.wait_for_pending(3));

  clock.advance(1500ms);
  EXPECT_EQ(rx.recv(), "1s");
  EXPECT_EQ(clock.pending(), 2u);
  EXPECT_EQ(rx.try_recv(), std::unexpected(utils::RecvError::Empty));

  // Jumps from 1.5 s straight to the 2 s deadline; the advance of 1 s after it then lands on 3 s.
  clock.advance_to_next();
  EXPECT_EQ(rx.recv(), "2s");
  clock.advance(1s);
  EXPECT_EQ(rx.recv(), "3s");
}

TEST(FakeClock, WallTimeFollowsAdvanceAndCanBeSet) {
  const Clock::WallTime start{std::chrono::seconds{1'000}};
  FakeClock clock(start);
  clock.advance(90s);
  EXPECT_EQ(clock.wall_now(), start + 90s);

  const Clock::WallTime jumped{std::chrono::seconds{5'000}};
  const auto mono = clock.now();
  clock.set_wall(jumped);
  // Moves both clocks by the same second: wall time goes from the set 5000 s to 5001 s, while
  // monotonic time carries on from where it was.
  clock.advance(1s);
  EXPECT_EQ(clock.wall_now(), jumped + 1s);
  EXPECT_EQ(clock.now(), mono + 1s);
}

TEST(FakeClock, ConditionWaitEndsOnNotifyOrAtTheDeadline) {
  FakeClock clock;
  std::mutex mutex;
  std::condition_variable cv;
  bool flag = false;
  // The result is the predicate's value: false when the deadline passes with the flag unset, true
  // once it is set and notified.
  auto wait = [&](Clock::Duration d) {
    std::unique_lock lock(mutex);
    return clock.wait_until(lock, cv, clock.now() + d, [&] { return flag; });
  };

  std::jthread timed_out([&] { EXPECT_FALSE(wait(5s)); });
  ASSERT_TRUE(clock.wait_for_pending(1));
  clock.advance(5s);
  timed_out.join();

  std::jthread notified([&] { EXPECT_TRUE(wait(5s)); });
  ASSERT_TRUE(clock.wait_for_pending(1));
  {
    // Setting the flag under the mutex keeps the change from falling between the waiter's test of
    // it and its sleep, where the notification would be lost.
    std::lock_guard lock(mutex);
    flag = true;
  }
  cv.notify_all();
  notified.join();
  EXPECT_EQ(clock.pending(), 0u);
}

TEST(RealClock, RunsScheduledCallsOnItsTimerThread) {
  auto& clock = utils::real_clock();
  auto [tx, rx] = utils::channel<std::thread::id>();
  (void)clock.call_at(clock.now() + 1ms, [tx = tx] { (void)tx.send(std::this_thread::get_id()); });
  auto ran_on = rx.recv();
  ASSERT_TRUE(ran_on.has_value());
  EXPECT_NE(*ran_on, std::this_thread::get_id());

  (void)clock.call_at(clock.now() - 1s, [tx = tx] { (void)tx.send(std::this_thread::get_id()); });
  // An overdue call runs on the calling thread before call_at returns, so the value is there
  // without waiting.
  EXPECT_EQ(rx.try_recv(), std::this_thread::get_id());
  EXPECT_LE(std::chrono::system_clock::now() - clock.wall_now(), 1s);
}

}  // namespace
