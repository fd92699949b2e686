// The hotkey manager on the simulated event hub: presses and releases of registered
// hotkeys for scripted key streams, registration rules, swallowing, and shutdown.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "olvo_keys/manager.hpp"
#include "sim_desk.hpp"
#include "utils/error_codes.hpp"
#include "utils/notifier.hpp"

namespace {

using namespace olvo_keys;
using olvo_keys_test::hotkey;
using olvo_keys_test::SimDesk;
using olvo_keys_test::Steps;

// Marks the end of a case: its own press is the next event after everything the steps caused.
const std::string SENTINEL = "f19";
// An upper limit for blocking waits. A passing run gets its event, or learns that the thread has
// ended, long before this, so the ten seconds are spent only when something expected never comes.
constexpr auto FAILURE_BOUND = std::chrono::seconds(10);

// Ids exist only once a case has registered its hotkeys, so the tables name a hotkey by its
// position and the test turns that into the id it was given.
struct Fired {
  std::size_t registration;  // index into the case's hotkeys
  HotkeyState state;
  bool operator==(const Fired&) const = default;
};

// Everything the manager sent up to the sentinel's press.
std::vector<HotkeyEvent> events_until_sentinel(HotkeyManager& manager, SimDesk& desk, HotkeyId sentinel) {
  // Typing a known last key gives the stream a definite end, so a case that expects no events gets
  // an empty list without waiting for a timeout. The sentinel must already be registered with this
  // manager.
  desk.step("+" + SENTINEL);
  desk.step("-" + SENTINEL);
  std::vector<HotkeyEvent> out;
  while (auto event = manager.recv_timeout(FAILURE_BOUND)) {
    // The sentinel stays out of the result, and its release is read off as well so that it is not
    // left in the queue for a later read.
    if (event->id == sentinel) {
      (void)manager.recv_timeout(FAILURE_BOUND);  // its release
      return out;
    }
    out.push_back(*event);
  }
  // The failure is not fatal, so the caller still compares what did arrive and the output shows
  // both.
  ADD_FAILURE() << "the sentinel never arrived";
  return out;
}

// The steps run in one go and `fired` lists the results for all the case's hotkeys in a single
// order, so a swap between two hotkeys fails the case as much as a missing event does.
struct StreamCase {
  std::string name;
  std::vector<std::string> hotkeys;
  Steps steps;
  std::vector<Fired> fired;
};

TEST(HotkeyManager, PressesAndReleasesRegisteredHotkeys) {
  using enum HotkeyState;
  // With command+k and command_left+k, the left command satisfies both, so k sends 0 then 1, in
  // registration order; the right command satisfies only the unsided one, so k sends 0 alone. In
  // the blocked option_right case, shift is already down when option goes down, so the combination
  // does not match. Releasing shift later leaves option alone, but a release never starts a press.
  const std::vector<StreamCase> cases = {
      {"a modifier-only hotkey ignores other modifiers typed meanwhile",
       {"option_right"},
       {"+option_right", "+shift_left", "-shift_left", "-option_right"},
       {{0, Pressed}, {0, Released}}},
      {"a chord: repeats send nothing, breaking the modifiers releases at once",
       {"ctrl+command+v"},
       {"+ctrl_left", "+command_right", "+v", "+v", "-ctrl_left", "-v", "-command_right"},
       {{0, Pressed}, {0, Released}}},
      {"the key's release ends a chord whatever the modifiers are then",
       {"shift+k"},
       {"+shift_right", "+k", "+option_left", "-k", "-option_left", "-shift_right"},
       {{0, Pressed}, {0, Released}}},
      {"an unsided and a sided registration: the left side presses both, the right side one",
       {"command+k", "command_left+k"},
       {"+command_left", "+k", "-k", "-command_left", "+command_right", "+k", "-k", "-command_right"},
       {{0, Pressed}, {1, Pressed}, {0, Released}, {1, Released}, {0, Pressed}, {0, Released}}},
      {"fn held while a key is typed", {"fn"}, {"+fn", "+a", "-a", "-fn"}, {{0, Pressed}, {0, Released}}},
      {"a side mouse button", {"mouse4"}, {"+mouse4", "-mouse4"}, {{0, Pressed}, {0, Released}}},
      {"the left button fires only with a modifier",
       {"mouseleft", "command+mouseleft"},
       {"+mouseleft", "-mouseleft", "+command_left", "+mouseleft", "-mouseleft", "-command_left"},
       {{1, Pressed}, {1, Released}}},
      {"a modifier press that does not exactly complete the hotkey never presses it",
       {"option_right"},
       {"+shift_left", "+option_right", "-shift_left", "-option_right"},
       {}},
      {"a fresh press after the blocking modifier is gone does",
       {"option_right"},
       {"+shift_left", "+option_right", "-shift_left", "-option_right", "+option_right", "-option_right"},
       {{0, Pressed}, {0, Released}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own desk, so no held key or id carries over. It is declared before the
    // manager and so outlives it, which matters because the manager's tap lives on the desk's hub.
    SimDesk desk(utils::real_clock());
    auto manager = HotkeyManager::new_with_blocking(desk.env);
    ASSERT_TRUE(manager.has_value()) << manager.error().message();
    std::vector<HotkeyId> ids;
    // The ids are stored in the order of the case's hotkeys, which is what makes the index in
    // Fired valid.
    for (const auto& text : c.hotkeys) ids.push_back(*(*manager)->register_hotkey(hotkey(text)));
    // No case uses f19 itself, so this registration cannot be refused as a duplicate.
    auto sentinel = (*manager)->register_hotkey(hotkey(SENTINEL));
    ASSERT_TRUE(sentinel.has_value());
    desk.perform(c.steps);
    std::vector<HotkeyEvent> expected;
    for (const auto& f : c.fired) expected.push_back({ids.at(f.registration), f.state});
    EXPECT_EQ(events_until_sentinel(**manager, desk, *sentinel), expected);
  }
}

// Ids count up from 0 and are not reused: after id 0 is removed, the same hotkey comes back as 4.
// A refused registration uses up no number, so command+k gets 2 right after the duplicate.
TEST(HotkeyManager, HandsOutFreshIdsAndRefusesDuplicatesAndUnknownIds) {
  SimDesk desk(utils::real_clock());
  auto manager = HotkeyManager::new_with_blocking(desk.env);
  ASSERT_TRUE(manager.has_value());
  auto& m = **manager;
  EXPECT_EQ(m.register_hotkey(hotkey("option_right")), HotkeyId{0});
  EXPECT_EQ(m.register_hotkey(hotkey("command_right")), HotkeyId{1});
  // This is another name for option_right, so duplicates are found by the parsed hotkey and not by
  // its text. The message names the id that already holds it.
  auto twice = m.register_hotkey(hotkey("alt_right"));
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message(), "Hotkey already registered: OptRight (id: HotkeyId(0))");
  EXPECT_EQ(m.register_hotkey(hotkey("command+k")), HotkeyId{2});
  // Overlapping is not the same as equal: the left command with k also matches command+k, yet both
  // may be registered.
  EXPECT_EQ(m.register_hotkey(hotkey("command_left+k")), HotkeyId{3});
  EXPECT_TRUE(m.unregister(HotkeyId{0}).has_value());
  EXPECT_EQ(m.register_hotkey(hotkey("option_right")), HotkeyId{4});
  auto unknown = m.unregister(HotkeyId{7});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "Hotkey with id HotkeyId(7) not found");
  // The old id stays dead although the same hotkey is registered again under id 4.
  EXPECT_FALSE(m.unregister(HotkeyId{0}).has_value());
}

TEST(HotkeyManager, SwallowsExactlyWhatIsRegisteredFromTheNextEventOn) {
  SimDesk desk(utils::real_clock());
  auto manager = HotkeyManager::new_with_blocking(desk.env);
  ASSERT_TRUE(manager.has_value());
  auto& m = **manager;
  // The baseline: true means that the application saw the event, and with nothing registered both
  // pass.
  EXPECT_EQ(desk.perform({"+option_right", "-option_right"}), (std::vector<bool>{true, true}));
  auto id = m.register_hotkey(hotkey("option_right"));
  ASSERT_TRUE(id.has_value());
  // Only the press that completes the hotkey is held back. Its release still passes, and so do
  // both events of mouse4, which is not registered.
  EXPECT_EQ(desk.perform({"+option_right", "-option_right", "+mouse4", "-mouse4"}),
            (std::vector<bool>{false, true, true, true}));
  ASSERT_TRUE(m.unregister(*id).has_value());
  EXPECT_EQ(desk.perform({"+option_right", "-option_right"}), (std::vector<bool>{true, true}));
}

TEST(HotkeyManager, AHotkeyRemovedWhileHeldNeverGetsItsRelease) {
  SimDesk desk(utils::real_clock());
  auto manager = HotkeyManager::new_with_blocking(desk.env);
  ASSERT_TRUE(manager.has_value());
  auto& m = **manager;
  auto id = m.register_hotkey(hotkey("option_right"));
  auto sentinel = m.register_hotkey(hotkey(SENTINEL));
  desk.step("+option_right");
  // Receiving the press first makes sure the manager holds the hotkey as pressed before it is
  // removed; otherwise the removal might come before the press was handled.
  EXPECT_EQ(m.recv_timeout(FAILURE_BOUND), (HotkeyEvent{*id, HotkeyState::Pressed}));
  ASSERT_TRUE(m.unregister(*id).has_value());
  desk.step("-option_right");
  EXPECT_EQ(events_until_sentinel(m, desk, *sentinel), std::vector<HotkeyEvent>{});
}

TEST(HotkeyManager, DropReturnsWithoutWaitingOutItsPoll) {
  // The fake clock never moves: only the stop request itself can end the thread's wait.
  utils::FakeClock clock;
  SimDesk desk(clock);
  auto manager = HotkeyManager::new_with_blocking(desk.env);
  ASSERT_TRUE(manager.has_value());
  // The thread must already be waiting on the clock, or the reset could get in before the wait and
  // the test would show nothing about ending it.
  ASSERT_TRUE(clock.wait_for_pending(1));
  // The reset runs on another thread so that this one can put a limit on how long it takes.
  auto dropped = std::async(std::launch::async, [&] { manager->reset(); });
  ASSERT_EQ(dropped.wait_for(FAILURE_BOUND), std::future_status::ready);
  EXPECT_EQ(desk.hub.live_taps(), 0u);
  EXPECT_TRUE(desk.step("+option_right"));
}

TEST(HotkeyManager, SleepsUntilAKeyEventAndThenRingsItsOwner) {
  // The fake clock never moves: whatever happens below is woken by the key event itself.
  utils::FakeClock clock;
  SimDesk desk(clock);
  auto manager = HotkeyManager::new_with_blocking(desk.env);
  ASSERT_TRUE(manager.has_value());
  auto& m = **manager;
  auto id = m.register_hotkey(hotkey("option_right"));
  ASSERT_TRUE(clock.wait_for_pending(1));
  // The largest instant stands for no deadline, so the thread does not wake at intervals to poll.
  EXPECT_EQ(clock.next_deadline(), utils::Clock::Instant::max()) << "an idle manager waits for no deadline";
  utils::Notifier rung;
  ASSERT_TRUE(m.set_waker([&rung] { rung.notify_one(); }));
  // Setting the waker while the queue is empty does not ring it.
  EXPECT_FALSE(rung.try_take());
  desk.step("+option_right");
  // This wait needs the real clock, as a deadline on the fake one would never be reached.
  ASSERT_TRUE(rung.wait_until(utils::real_clock(), utils::real_clock().now() + FAILURE_BOUND));
  // The event is queued by the time the waker rings, so a read that does not wait finds it.
  EXPECT_EQ(m.try_recv(), (HotkeyEvent{*id, HotkeyState::Pressed}));
  // Once its thread has ended nothing more can come, so there is nothing to wait for.
  desk.hub.invalidate_taps();
  EXPECT_EQ(m.recv_timeout(FAILURE_BOUND), std::nullopt);
  EXPECT_FALSE(m.set_waker([&rung] { rung.notify_one(); }));
}

TEST(HotkeyManager, EndsWithItsListenerAndStillAcceptsRegistrations) {
  SimDesk desk(utils::real_clock());
  auto manager = HotkeyManager::new_with_blocking(desk.env);
  ASSERT_TRUE(manager.has_value());
  auto& m = **manager;
  auto id = m.register_hotkey(hotkey("fn"));
  desk.step("+fn");
  desk.hub.invalidate_taps();
  // The press was queued before the tap was invalidated, and the end of the thread does not
  // discard it.
  EXPECT_EQ(m.recv_timeout(FAILURE_BOUND), (HotkeyEvent{*id, HotkeyState::Pressed}));
  // The queue is drained and the thread gone: nothing more, without waiting out the bound.
  EXPECT_EQ(m.recv_timeout(utils::Clock::Duration(FAILURE_BOUND) * 100), std::nullopt);
  EXPECT_EQ(m.try_recv(), std::nullopt);
  EXPECT_TRUE(m.register_hotkey(hotkey("f5")).has_value());
}

TEST(HotkeyManager, StartFailuresComeFromTheListener) {
  SimDesk desk(utils::real_clock());
  desk.permissions.set_accessibility_trusted(false);
  auto manager = HotkeyManager::new_with_blocking(desk.env);
  ASSERT_FALSE(manager.has_value());
  EXPECT_EQ(manager.error().kind(), Error::Kind::AccessibilityNotGranted);
  desk.permissions.set_accessibility_trusted(true);
  // Trust is granted again first, so that the start gets as far as creating the tap and fails
  // there with a different kind of error.
  desk.recorder.fail("event_tap.create", platform::PlatformError(utils::REFUSED));
  manager = HotkeyManager::new_with_blocking(desk.env);
  ASSERT_FALSE(manager.has_value());
  EXPECT_EQ(manager.error().kind(), Error::Kind::EventTapFailed);
}

}  // namespace
