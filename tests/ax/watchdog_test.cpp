// The Accessibility watchdog as the rest of the app sees it: the trust byte, the state
// event, and exactly the side effects each change of the grant causes, in their order.
#include "ax/watchdog.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/facility.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_system.hpp"

namespace {

using namespace std::chrono_literals;

// The notification body is compared byte for byte, so a change of wording in the app must be made
// here too.
const std::string NOTICE = "มิรนยังใช้ในแอปอื่นไม่ได้ — เปิดสิทธิ์ Accessibility ให้ mirn อีกครั้ง";

// Every effect a change can have, in the order it happened.
struct Effects {
  // In the loop tests the hooks run on the watchdog's thread while the test reads from its own.
  std::mutex mutex;
  std::vector<std::string> log;
  void add(std::string entry) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(entry));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    // Taking also empties the log, so each call returns only what happened since the one before.
    return std::exchange(log, {});
  }
};

// The hooks capture `this` and hold a pointer to `trust`, so the object has to stay where it was
// built for as long as they can run.
struct Watchdog {
  explicit Watchdog(bool recording = false) {
    hooks.trusted = [this] { return permissions.accessibility_trusted(); };
    hooks.stop_hotkey_engine = [this] { effects.add("engine stopped"); };
    hooks.restart_hotkey_engine = [this] { effects.add("engine restarted"); };
    // The hook may be called with nothing to cancel; it leaves an entry only if a recording was
    // running. The flag is captured by value because the constructor's parameter is gone by then.
    hooks.cancel_recording = [this, recording] {
      if (recording) effects.add("recording cancelled");
    };
    hooks.usage_event = [this](std::string_view name) { effects.add("usage " + std::string(name)); };
    hooks.notify = [this](const std::string& body) { effects.add("notification " + body); };
    hooks.show_main_window = [this] { effects.add("main window shown"); };
    hooks.emit_state = [this](const std::string& payload) { effects.add("ax-state-event " + payload); };
    hooks.tray_sync = [this] { effects.add("tray"); };
    hooks.trust_state = &trust;
  }

  // The order matters: the recorder is built from the clock, and the permissions from the
  // recorder.
  platform::sim::SimClock sim_clock;
  platform::sim::Recorder recorder{sim_clock};
  platform::sim::SimPermissions permissions{recorder};
  std::atomic<std::uint8_t> trust{ax::TRUST_UNKNOWN};
  Effects effects;
  ax::WatchdogHooks hooks;
};

struct Poll {
  bool trusted;
  // The trust byte once the poll is done: 1 with the grant, 2 without it.
  std::uint8_t byte_after;
  std::vector<std::string> effects;
};

// The first poll only reports the state, whichever way it reads: no engine call, no usage event
// and no notice. Later polls act on a difference from the previous answer, so the same answer
// twice expects an empty list. The order inside each list is part of the check.
TEST(Watchdog, EachChangeOfTheGrantHasExactlyItsEffects) {
  const std::vector<std::string> revoked = {
      "engine stopped",  "usage ax_revoked",        "notification " + NOTICE, "main window shown",
      "ax-state-event {\"trusted\":false}", "tray"};
  struct Case {
    std::string name;
    bool recording;
    std::vector<Poll> polls;
  } cases[] = {
      {"launch without the grant: state and tray only",
       false,
       {{false, 2, {"ax-state-event {\"trusted\":false}", "tray"}}, {false, 2, {}}}},
      {"launch with the grant, then nothing until a change",
       false,
       {{true, 1, {"ax-state-event {\"trusted\":true}", "tray"}}, {true, 1, {}}, {true, 1, {}}}},
      {"withdrawn while dictating: the recording goes after the engine, one notice",
       true,
       {{true, 1, {"ax-state-event {\"trusted\":true}", "tray"}},
        {false,
         2,
         {"engine stopped", "recording cancelled", "usage ax_revoked", "notification " + NOTICE, "main window shown",
          "ax-state-event {\"trusted\":false}", "tray"}},
        {false, 2, {}}}},
      {"withdrawn while idle", false, {{true, 1, {"ax-state-event {\"trusted\":true}", "tray"}}, {false, 2, revoked}}},
      {"given back: the engine restarts once, no notice",
       false,
       {{false, 2, {"ax-state-event {\"trusted\":false}", "tray"}},
        {true, 1, {"engine restarted", "usage perm_ax_granted", "ax-state-event {\"trusted\":true}", "tray"}},
        {true, 1, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog w(c.recording);
    // Starts empty so that the first poll counts as the initial one, and is handed on from poll to
    // poll as the answer to compare with.
    std::optional<bool> last;
    for (std::size_t i = 0; i < c.polls.size(); ++i) {
      SCOPED_TRACE("poll " + std::to_string(i + 1));
      w.permissions.set_accessibility_trusted(c.polls[i].trusted);
      (void)ax::poll_once(w.hooks, last);
      EXPECT_EQ(w.trust.load(), c.polls[i].byte_after);
      EXPECT_EQ(w.effects.take(), c.polls[i].effects);
    }
  }
}

TEST(Watchdog, LogsEachTransitionByName) {
  Watchdog w;
  logging::CaptureSink logs;
  std::optional<bool> last;
  // Four polls give three lines, because the second false changes nothing.
  for (bool trusted : {false, false, true, false}) {
    w.permissions.set_accessibility_trusted(trusted);
    (void)ax::poll_once(w.hooks, last);
  }
  std::vector<std::string> lines;
  for (const auto& r : logs.records()) {
    if (r.message.starts_with("accessibility trusted=")) lines.push_back(r.message);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"accessibility trusted=false (Initial)",
                                             "accessibility trusted=true (Granted)",
                                             "accessibility trusted=false (Revoked)"}));
}

// On the clock: the first poll comes at once, the next 1.5 s later, and a withdrawal
// given back before that poll is never seen.
TEST(Watchdog, PollsAtOnceThenEveryPeriodOnTheClock) {
  Watchdog w;
  utils::FakeClock clock;
  utils::StopFlag stop;
  auto loop = std::async(std::launch::async, [&] { ax::watchdog_loop(w.hooks, clock, stop); });
  // Once the loop sleeps on the clock its first poll is over, so the byte and the effects can be
  // read.
  ASSERT_TRUE(clock.wait_for_pending(1));
  EXPECT_EQ(w.trust.load(), ax::TRUST_YES);
  EXPECT_EQ(w.effects.take(), (std::vector<std::string>{"ax-state-event {\"trusted\":true}", "tray"}));

  // Withdrawn 1000 ms into the period and given back before the poll at 1500 ms, so that poll sees
  // the same answer as the first.
  w.permissions.set_accessibility_trusted(false);
  clock.advance(1000ms);
  w.permissions.set_accessibility_trusted(true);
  clock.advance(500ms);  // the second poll
  ASSERT_TRUE(clock.wait_for_pending(1));
  EXPECT_TRUE(w.effects.take().empty());

  w.permissions.set_accessibility_trusted(false);
  // One millisecond short of the period: the loop must still be asleep and the byte unchanged,
  // although the grant is already gone.
  clock.advance(1499ms);
  ASSERT_TRUE(clock.wait_for_pending(1));
  EXPECT_EQ(w.trust.load(), ax::TRUST_YES);
  clock.advance(1ms);
  ASSERT_TRUE(clock.wait_for_pending(1));
  EXPECT_EQ(w.trust.load(), ax::TRUST_NO);
  // The six effects of a withdrawal with no recording running: engine, usage event, notice,
  // window, state event and tray.
  EXPECT_EQ(w.effects.take().size(), 6u);
  // The stop has to come before get(), which waits for the loop to return.
  stop.stop();
  loop.get();
}

// Where the platform tells of each change of the grant, the watchdog asks only then: it
// never sleeps on the clock, a change's wake-up is seen, and stopping drops the watch.
TEST(Watchdog, AsksOnlyOnThePlatformsWordWhenItGivesOne) {
  Watchdog w;
  std::mutex m;
  std::condition_variable polled;
  int polls = 0;
  // Replaces the default hook with one that counts its calls, which gives the test something to
  // wait for when no clock sleep marks the end of a poll.
  w.hooks.trusted = [&] {
    bool trusted = w.permissions.accessibility_trusted();
    std::lock_guard lock(m);
    ++polls;
    polled.notify_all();
    return trusted;
  };
  std::function<void()> changed;
  std::weak_ptr<void> held;
  w.hooks.watch_trust = [&](std::function<void()> fn) {
    // Kept so that the test can play the platform's part. It is called only after the first poll,
    // so the watch has to be in place by then; calling an empty function would throw.
    changed = std::move(fn);
    auto handle = std::make_shared<int>(0);
    // A weak reference sees the handle's life without prolonging it, leaving the watchdog as its
    // sole owner.
    held = handle;
    return std::shared_ptr<void>(handle);
  };
  auto until_polls = [&](int n) {
    std::unique_lock lock(m);
    polled.wait(lock, [&] { return polls >= n; });
  };
  utils::FakeClock clock;
  utils::StopFlag stop;
  auto loop = std::async(std::launch::async, [&] { ax::watchdog_loop(w.hooks, clock, stop); });
  until_polls(1);
  // No sleeper on the clock, so the hour that passes next has nothing to wake; a poll caused by it
  // would show in the final count.
  EXPECT_EQ(clock.pending(), 0u);
  clock.advance(1h);

  w.permissions.set_accessibility_trusted(false);
  changed();
  until_polls(2);
  stop.stop();
  loop.get();
  // One poll at the start and one for the change: stopping wakes the loop without asking again.
  // The count is read without the lock because get() has already waited for the thread to end.
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(w.trust.load(), ax::TRUST_NO);
  // The watch must be released by the time the loop has returned.
  EXPECT_TRUE(held.expired());
}

}  // namespace
