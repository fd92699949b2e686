// The headless run's clock: a wait for a deadline of simulated time ends when a test
// advances that time, at once and without anything re-checking on a timer, and a wake-up
// by the waited-for state is never lost.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/sim_clock.hpp"
#include "platform/sim/sim_time_clock.hpp"

namespace {

using namespace std::chrono_literals;
using platform::sim::SimClock;
using platform::sim::SimTimeClock;

TEST(SimTimeClock, AdvancingTheSimulatedClockEndsWaitsInDeadlineOrder) {
  SimClock sim;
  SimTimeClock clock(utils::real_clock(), sim);
  // Deadlines an hour apart: only the advance can end these waits.
  const auto start = clock.now();
  std::mutex m;
  std::condition_variable done_cv;
  std::vector<int> done;
  std::vector<std::thread> sleepers;
  for (int hours = 1; hours <= 3; ++hours) {
    sleepers.emplace_back([&, hours] {
      clock.sleep_until(start + std::chrono::hours(hours));
      std::lock_guard lock(m);
      done.push_back(hours);
      done_cv.notify_all();
    });
  }
  for (std::size_t step = 1; step <= 3; ++step) {
    sim.advance(1h);
    std::unique_lock lock(m);
    done_cv.wait(lock, [&] { return done.size() >= step; });
    EXPECT_EQ(done.size(), step);
  }
  for (auto& t : sleepers) t.join();
  EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
}

TEST(SimTimeClock, AWaitEndsWhenItsStateChangesWhileTheClockIsAdvancedAlongside) {
  SimClock sim;
  SimTimeClock clock(utils::real_clock(), sim);
  for (int round = 0; round < 200; ++round) {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    bool seen = false;
    std::thread waiter([&] {
      std::unique_lock lock(m);
      seen = clock.wait_until(lock, cv, clock.now() + 24h, [&] { return ready; });
    });
    // Advances that end no wait race the state change and its notification.
    std::thread advancer([&] {
      for (int i = 0; i < 5; ++i) sim.advance(1ms);
    });
    {
      std::lock_guard lock(m);
      ready = true;
    }
    cv.notify_all();
    advancer.join();
    waiter.join();
    EXPECT_TRUE(seen) << "round " << round;
  }
}

}  // namespace
