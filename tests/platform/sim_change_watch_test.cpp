// The simulated secure entry and Accessibility grant wake their watchers on each change
// made through their setters, as a platform that tells of changes does, and only then.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_clock.hpp"
#include "platform/sim/sim_secure_input.hpp"
#include "platform/sim/sim_system.hpp"

namespace {

// Puts two simulated switches, the Accessibility grant and secure entry, through one script that
// counts wakes. Flag hides their different method names behind a watch function, a setter and a
// starting value. That value must match the object's real state, or the script's first call would
// already count as a change.
struct Flag {
  std::function<std::optional<platform::Subscription>(std::function<void()>)> watch;
  std::function<void(bool)> set;
  bool initially;
};

void expect_wakes_on_each_change_only(const Flag& flag) {
  int wakes = 0;
  auto watch = flag.watch([&] { ++wakes; });
  ASSERT_TRUE(watch.has_value());
  flag.set(flag.initially);  // no change
  EXPECT_EQ(wakes, 0);
  flag.set(!flag.initially);
  EXPECT_EQ(wakes, 1);
  // The same value again, so the count stays at 1.
  flag.set(!flag.initially);
  EXPECT_EQ(wakes, 1);
  flag.set(flag.initially);
  EXPECT_EQ(wakes, 2);
  // Dropping the subscription ends the watch: the change that follows leaves the count at 2.
  watch.reset();
  flag.set(!flag.initially);
  EXPECT_EQ(wakes, 2);
}

TEST(SimChangeWatch, SecureEntryAndTheGrantWakeTheirWatchersOnEachChange) {
  platform::sim::SimClock clock;
  platform::sim::Recorder recorder{clock};
  platform::sim::SimPermissions permissions{recorder};
  platform::sim::SimSecureInput secure;
  // The grant starts as true and secure entry as false.
  expect_wakes_on_each_change_only(
      {[&](std::function<void()> fn) { return permissions.watch_accessibility(std::move(fn)); },
       [&](bool on) { permissions.set_accessibility_trusted(on); }, true});
  expect_wakes_on_each_change_only({[&](std::function<void()> fn) { return secure.watch(std::move(fn)); },
                                    [&](bool on) { secure.set_enabled(on); }, false});
}

TEST(SimChangeWatch, AnUntoldSecureEntryOffersNoWatch) {
  platform::sim::SimSecureInput secure{platform::sim::SimSecureInput::Tells::No};
  // Without change notices the caller gets no subscription at all, rather than one that stays
  // silent.
  EXPECT_FALSE(secure.watch([] {}).has_value());
}

}  // namespace
