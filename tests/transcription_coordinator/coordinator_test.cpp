// The coordinator loop around the rules: dispatch to the actions, the key-up instant
// during a stop, the overlay-lock event, recovery from a failing action, and the real
// thread on the fake clock.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chord/chord.hpp"
#include "logging/facility.hpp"
#include "transcription_coordinator/coordinator.hpp"

namespace {

namespace tc = transcription_coordinator;
using namespace std::chrono_literals;
using settings::ShortcutActivation;

// Records what the coordinator asks for as lines of text, which the tests compare in order. Calls
// may come from the coordinator's own thread, so the list sits behind a mutex and the flags that
// change during a run are atomic; throw_on and base are plain and are written only while no
// coordinator thread runs.
class FakeDispatcher final : public tc::Dispatcher {
 public:
  bool start(const std::string& binding, const std::string& shortcut) override {
    // Throws before the call is recorded, so a failing start leaves no line in the list.
    if (binding == throw_on) throw std::runtime_error("boom");
    add("start " + binding + " " + shortcut);
    return binding != "unknown";
  }
  bool stop(const std::string& binding, const std::string& shortcut, tc::Instant key_up_at) override {
    // Ticks since base, so the expected text does not depend on where the fake clock starts.
    std::string key_up = std::to_string((key_up_at - base).count());
    add("stop " + binding + " " + shortcut + " key_up=" + key_up);
    return true;
  }
  bool is_recording() override { return recording; }
  void chord_cancel() override { add("chord_cancel"); }
  void emit_overlay_lock(bool locked) override { add(locked ? "overlay-lock true" : "overlay-lock false"); }
  // Leaves no line in the list, so idle turns cannot upset the counts given to wait_calls.
  void idle() override { widget_session = false; }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits (bounded) until `n` calls were made by the coordinator thread.
  bool wait_calls(std::size_t n) {
    std::unique_lock lock(mutex_);
    // The limit is 10 s of real time, whatever the fake clock does. The predicate is checked
    // before sleeping, so calls made earlier count too.
    return cv_.wait_for(lock, 10s, [&] { return calls_.size() >= n; });
  }

  std::atomic<bool> recording{true};
  // Stands for the dictation's pet-widget flag, which the idle call clears.
  std::atomic<bool> widget_session{false};
  std::string throw_on;
  tc::Instant base{};

 private:
  void add(std::string call) {
    {
      // The lock ends with this block, before the notify, so a woken waiter does not run straight
      // into a held mutex.
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
    }
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
};

// The loop driven on the test thread.
struct LoopFixture : ::testing::Test {
  LoopFixture() {
    auto [tx_, rx] = utils::channel<tc::Command>();
    // Held in an optional so that a test can drop the only sender and close the channel.
    tx.emplace(std::move(tx_));
    loop = std::make_unique<tc::CoordinatorLoop>(std::move(rx), dispatcher, clock, detector);
    dispatcher.base = clock.now();
  }
  // Queues one key event stamped with the fake clock's present time and runs one turn to handle
  // it.
  void key(std::string binding, bool pressed, ShortcutActivation activation = ShortcutActivation::HoldOrToggle) {
    (void)tx->send(tc::Input{std::move(binding), "option_right", 300ms, pressed, false, activation, clock.now()});
    // In a helper this leaves only key(), not the calling test.
    ASSERT_TRUE(loop->turn());
  }

  utils::FakeClock clock;
  chord::Detector detector{nullptr};
  FakeDispatcher dispatcher;
  std::optional<utils::Sender<tc::Command>> tx;
  std::unique_ptr<tc::CoordinatorLoop> loop;
};

// The key goes down at 0 and up at 100 ms, under the 300 ms threshold. The later press is stamped
// 5 ms before it is handled, so the stop must carry 100 + 60 + 1000 - 5 = 1155 ms, not 1160. The
// cancel notice at the end adds no call.
TEST_F(LoopFixture, TapLocksOnEmitsOverlayLockAndTheStopCarriesTheKeyUpInstant) {
  key("transcribe", true);
  clock.advance(100ms);
  key("transcribe", false);
  clock.advance(60ms);
  ASSERT_TRUE(loop->turn());  // the held-back release decides: a tap
  clock.advance(1s);
  (void)tx->send(
      tc::Input{"transcribe", "option_right", 300ms, true, false, ShortcutActivation::HoldOrToggle, clock.now() - 5ms});
  ASSERT_TRUE(loop->turn());
  (void)tx->send(tc::NotifyCancel{false});
  ASSERT_TRUE(loop->turn());
  const auto key_up = std::to_string((clock.now() - 5ms - dispatcher.base).count());
  EXPECT_EQ(dispatcher.calls(),
            (std::vector<std::string>{"start transcribe option_right", "overlay-lock true",
                                      "stop transcribe option_right key_up=" + key_up, "overlay-lock false"}));
}

TEST_F(LoopFixture, StartThatDidNotRecordOrHasNoActionReturnsToIdle) {
  logging::CaptureSink logs;
  dispatcher.recording = false;
  key("transcribe", true);
  EXPECT_EQ(loop->rules().state().stage.kind, tc::StageKind::Idle);
  EXPECT_TRUE(logs.contains("Start for 'transcribe' did not begin recording; staying idle"));

  dispatcher.recording = true;
  // Keeps the next press clear of the debounce, which would drop it before the action is looked
  // up.
  clock.advance(100ms);
  key("unknown", true);
  EXPECT_EQ(loop->rules().state().stage.kind, tc::StageKind::Idle);
  EXPECT_TRUE(logs.contains("No action in ACTION_MAP for 'unknown'"));

  clock.advance(100ms);
  key("transcribe", true);
  EXPECT_EQ(loop->rules().state().stage.kind, tc::StageKind::Recording);
}

TEST_F(LoopFixture, FailingActionIsLoggedAndTheLoopGoesOnFromIdle) {
  logging::CaptureSink logs;
  key("transcribe", true, ShortcutActivation::Toggle);
  clock.advance(100ms);
  key("transcribe", true, ShortcutActivation::Toggle);  // stop
  clock.advance(100ms);
  key("transcribe", true, ShortcutActivation::Toggle);  // remembered while processing
  // Set only now, since the first press would already have thrown.
  dispatcher.throw_on = "transcribe";
  (void)tx->send(tc::ProcessingFinished{});
  ASSERT_TRUE(loop->turn());
  EXPECT_EQ(logs.count("Transcription coordinator panicked: boom"), 1u);
  EXPECT_EQ(loop->rules().state().stage.kind, tc::StageKind::Idle);
  // The press remembered at 200 ms is used up by the failed start, not kept for another try.
  EXPECT_FALSE(loop->rules().state().remembered);

  dispatcher.throw_on.clear();
  clock.advance(100ms);
  key("transcribe", true, ShortcutActivation::Toggle);
  EXPECT_EQ(loop->rules().state().stage.kind, tc::StageKind::Recording);
}

TEST_F(LoopFixture, ChordCancelAndWidgetFlagClearedWhileIdle) {
  dispatcher.widget_session = true;
  std::atomic<std::uint64_t> events{0};
  detector.set_counter([&] { return events.load(); });
  key("transcribe", true);
  EXPECT_FALSE(dispatcher.widget_session);  // the turn began idle
  // The fake start does not arm the detector, so the test does; the event counted after it is the
  // chord.
  detector.arm();
  ++events;
  clock.advance(300ms);
  ASSERT_TRUE(loop->turn());  // hold deadline
  EXPECT_EQ(dispatcher.calls().back(), "chord_cancel");
}

TEST_F(LoopFixture, EndsWhenEverySenderIsGone) {
  logging::CaptureSink logs;
  tx.reset();
  EXPECT_FALSE(loop->turn());
  EXPECT_TRUE(logs.contains("Transcription coordinator exited"));
}

TEST(TranscriptionCoordinator, ThreadOnTheFakeClockClampsTheHoldThreshold) {
  utils::FakeClock clock;
  chord::Detector detector{nullptr};
  FakeDispatcher dispatcher;
  dispatcher.base = clock.now();
  tc::TranscriptionCoordinator coordinator(dispatcher, clock, detector);

  // A stored threshold of years is used as 60 s: a 61 s hold stops instead of locking on.
  coordinator.send_input("transcribe", "option_right", true, ShortcutActivation::HoldOrToggle, 1'000'000'000'000);
  ASSERT_TRUE(dispatcher.wait_calls(1));
  // The clock moves only once the coordinator thread waits on it.
  ASSERT_TRUE(clock.wait_for_pending(1));
  clock.advance(61s);
  coordinator.send_input("transcribe", "option_right", false, ShortcutActivation::HoldOrToggle, 1'000'000'000'000);
  // The release is held back for 50 ms, so the clock must move again before the stop comes. The
  // reported key-up stays at 61 s, not 61.05 s.
  ASSERT_TRUE(clock.wait_for_pending(1));
  clock.advance(50ms);
  ASSERT_TRUE(dispatcher.wait_calls(2));
  EXPECT_EQ(dispatcher.calls()[1],
            "stop transcribe option_right key_up=" + std::to_string(std::chrono::nanoseconds(61s).count()));
}

TEST(TranscriptionCoordinator, ProcessingFinishedGuardStartsTheRememberedPress) {
  utils::FakeClock clock;
  chord::Detector detector{nullptr};
  FakeDispatcher dispatcher;
  auto coordinator = std::make_shared<tc::TranscriptionCoordinator>(dispatcher, clock, detector);

  // The rules measure time when a message is handled, so each press waits for the last.
  coordinator->send_input("transcribe", "option_right", true, ShortcutActivation::Toggle, 300);
  ASSERT_TRUE(dispatcher.wait_calls(1));
  clock.advance(100ms);
  coordinator->send_input("transcribe", "option_right", true, ShortcutActivation::Toggle, 300);
  ASSERT_TRUE(dispatcher.wait_calls(4));  // overlay-lock true, stop, overlay-lock false
  clock.advance(100ms);
  // Remembering dispatches nothing, so there is no call to wait for; the processing-finished
  // message queues behind this one.
  coordinator->send_input("transcribe", "option_right", true, ShortcutActivation::Toggle, 300);  // remembered
  {
    tc::ProcessingFinishedGuard guard([coordinator] { return coordinator; });
    // Both guards are destroyed at the closing brace, and only the moved-to one may report, so
    // processing-finished is sent once.
    tc::ProcessingFinishedGuard moved(std::move(guard));
  }
  ASSERT_TRUE(dispatcher.wait_calls(6));
  // A second processing-finished would have returned to idle and swallowed the force stop.
  coordinator->force_stop();
  ASSERT_TRUE(dispatcher.wait_calls(7));
  const auto calls = dispatcher.calls();
  EXPECT_EQ(calls[4], "start transcribe option_right");
  EXPECT_EQ(calls[5], "overlay-lock true");
  // Compares the start of the line only and leaves the key-up value open.
  EXPECT_EQ(calls[6].rfind("stop transcribe max_duration", 0), 0u) << calls[6];
}

}  // namespace
