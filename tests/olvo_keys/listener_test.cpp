// The keyboard listener on the simulated event hub: what it reports for scripted key and
// button streams, what it swallows, and how it survives the system turning the tap off.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "olvo_keys/listener.hpp"
#include "sim_desk.hpp"
#include "utils/error_codes.hpp"

namespace {

using namespace olvo_keys;
using olvo_keys_test::hotkey;
using olvo_keys_test::SimDesk;
using olvo_keys_test::Steps;
using platform::TapEvent;
using platform::TapEventType;
namespace tap_flags = platform::tap_flags;

// A report about a modifier itself: held is the state after the change, so a release of the sole
// modifier carries NONE. There is no key in such an event.
KeyEvent modifier(Modifiers changed, Modifiers held, bool down) {
  return KeyEvent{changed, held, down, std::nullopt};
}
// A report about a key or mouse button, with the modifiers held at that moment and none marked as
// changed.
KeyEvent key(Key k, Modifiers held, bool down) {
  return KeyEvent{std::nullopt, held, down, k};
}

// Takes what is already queued and does not wait, so it must be called after the steps have run.
// An ended listener also yields nullopt and simply ends the loop.
std::vector<KeyEvent> drain(KeyboardListener& listener) {
  std::vector<KeyEvent> out;
  while (auto event = listener.try_recv()) out.push_back(*event);
  return out;
}

// One scripted stream. seen_by_app has one entry for each step, false where the event was
// swallowed; reported is independent of it, since a swallowed event is still reported to the
// listener's owner.
struct StreamCase {
  std::string name;
  std::vector<std::string> blocking;
  Steps steps;
  std::vector<bool> seen_by_app;
  std::vector<KeyEvent> reported;
};

TEST(KeyboardListener, ReportsAndSwallowsScriptedStreams) {
  using namespace mods;
  // For "ctrl+command+v" either side of each modifier will do, and the press, the repeat and the
  // release of V are all swallowed while both are held. Mouse buttons pass through even when a
  // registered shortcut matches them. Four Caps Lock steps give just two reports, one down and one
  // up, because the lock state is followed and not the finger.
  const std::vector<StreamCase> cases = {
      {"right option alone",
       {},
       {"+option_right", "-option_right"},
       {true, true},
       {modifier(OPT_RIGHT, OPT_RIGHT, true), modifier(OPT_RIGHT, NONE, false)}},
      {"sides are kept apart",
       {},
       {"+command_right", "+shift_left", "-command_right", "-shift_left"},
       {true, true, true, true},
       {modifier(CMD_RIGHT, CMD_RIGHT, true), modifier(SHIFT_LEFT, CMD_RIGHT | SHIFT_LEFT, true),
        modifier(CMD_RIGHT, SHIFT_LEFT, false), modifier(SHIFT_LEFT, NONE, false)}},
      {"fn is a modifier of its own",
       {},
       {"+fn", "+space", "-space", "-fn"},
       {true, true, true, true},
       {modifier(FN, FN, true), key(Key::Space, FN, true), key(Key::Space, FN, false), modifier(FN, NONE, false)}},
      {"plain clicks are not reported, modified ones are, middle always",
       {"command+mouseleft"},
       {"+mouseleft", "-mouseleft", "+command_left", "+mouseleft", "-mouseleft", "-command_left", "+mouse3", "-mouse3"},
       {true, true, true, true, true, true, true, true},
       {modifier(CMD_LEFT, CMD_LEFT, true), key(Key::MouseLeft, CMD_LEFT, true), key(Key::MouseLeft, CMD_LEFT, false),
        modifier(CMD_LEFT, NONE, false), key(Key::MouseMiddle, NONE, true), key(Key::MouseMiddle, NONE, false)}},
      {"side buttons with and without modifiers, never swallowed",
       {"mouse4", "shift+mouse5"},
       {"+mouse4", "-mouse4", "+shift_right", "+mouse5", "-mouse5", "-shift_right"},
       {true, true, true, true, true, true},
       {key(Key::MouseX1, NONE, true), key(Key::MouseX1, NONE, false), modifier(SHIFT_RIGHT, SHIFT_RIGHT, true),
        key(Key::MouseX2, SHIFT_RIGHT, true), key(Key::MouseX2, SHIFT_RIGHT, false),
        modifier(SHIFT_RIGHT, NONE, false)}},
      {"a registered modifier's press is swallowed, its release is not",
       {"option_right"},
       {"+option_right", "-option_right", "+option_left", "-option_left"},
       {false, true, true, true},
       {modifier(OPT_RIGHT, OPT_RIGHT, true), modifier(OPT_RIGHT, NONE, false), modifier(OPT_LEFT, OPT_LEFT, true),
        modifier(OPT_LEFT, NONE, false)}},
      {"a chord's key is swallowed, repeats too, only while its modifiers are held",
       {"ctrl+command+v"},
       {"+ctrl_left", "+command_right", "+v", "+v", "-v", "-command_right", "-ctrl_left", "+v", "-v"},
       {true, true, false, false, false, true, true, true, true},
       {modifier(CTRL_LEFT, CTRL_LEFT, true), modifier(CMD_RIGHT, CTRL_LEFT | CMD_RIGHT, true),
        key(Key::V, CTRL_LEFT | CMD_RIGHT, true), key(Key::V, CTRL_LEFT | CMD_RIGHT, true),
        key(Key::V, CTRL_LEFT | CMD_RIGHT, false), modifier(CMD_RIGHT, CTRL_LEFT, false),
        modifier(CTRL_LEFT, NONE, false), key(Key::V, NONE, true), key(Key::V, NONE, false)}},
      {"a sided chord ignores the other side",
       {"ctrl_right+k"},
       {"+ctrl_left", "+k", "-k", "-ctrl_left"},
       {true, true, true, true},
       {modifier(CTRL_LEFT, CTRL_LEFT, true), key(Key::K, CTRL_LEFT, true), key(Key::K, CTRL_LEFT, false),
        modifier(CTRL_LEFT, NONE, false)}},
      {"caps lock is pressed when it locks and released when it unlocks",
       {},
       {"+capslock", "-capslock", "+capslock", "-capslock"},
       {true, true, true, true},
       {key(Key::CapsLock, NONE, true), key(Key::CapsLock, NONE, false)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh desk for each case keeps held modifiers and running taps from leaking into the next
    // one. The real clock is enough because nothing here waits for a deadline.
    SimDesk desk(utils::real_clock());
    auto blocking = std::make_shared<BlockingSet>();
    // Texts go through the same parser as user settings, so a side left out in the text means
    // either side here.
    for (const auto& text : c.blocking) blocking->insert(hotkey(text));
    auto listener = KeyboardListener::start(desk.env, blocking);
    ASSERT_TRUE(listener.has_value()) << listener.error().message();
    // The steps have to run before the drain, which reads only what they have queued.
    EXPECT_EQ(desk.perform(c.steps), c.seen_by_app);
    EXPECT_EQ(drain(**listener), c.reported);
  }
}

// Fn is taken from the flags of the event at hand and not remembered. A is reported with FN before
// the Fn key was pressed, and its release without FN although no Fn release was posted. The two
// events with the unmapped volume code produce no report at all.
TEST(KeyboardListener, TakesFnFromEachEventAndIgnoresUnknownKeyCodes) {
  SimDesk desk(utils::real_clock());
  auto listener = KeyboardListener::start(desk.env);
  ASSERT_TRUE(listener.has_value());
  const std::uint16_t a = 0x00;
  const std::uint16_t volume_up = 0x48;
  desk.hub.post(TapEvent{TapEventType::KeyDown, a, tap_flags::SECONDARY_FN, 0});
  desk.hub.press_key(platform::tap_keys::FUNCTION);
  desk.hub.post(TapEvent{TapEventType::KeyUp, a, 0, 0});
  desk.hub.post(TapEvent{TapEventType::KeyDown, volume_up, 0, 0});
  desk.hub.post(TapEvent{TapEventType::FlagsChanged, volume_up, 0, 0});
  EXPECT_EQ(drain(**listener), (std::vector<KeyEvent>{key(Key::A, mods::FN, true), modifier(mods::FN, mods::FN, true),
                                                      key(Key::A, mods::NONE, false)}));
  // The unknown codes reached the application untouched.
  EXPECT_EQ(desk.hub.delivered().size(), 5u);
}

// When the flags show a modifier whose own key event was missed, its side is unknown and the left
// one is assumed. K therefore arrives with CMD_LEFT and SHIFT_LEFT held. The right Command key is
// then expected as a press that adds CMD_RIGHT to both, not as a replacement for the assumed left
// side.
TEST(KeyboardListener, SidesOfModifiersSeenOnlyInTheFlagsCountAsLeft) {
  SimDesk desk(utils::real_clock());
  auto listener = KeyboardListener::start(desk.env);
  ASSERT_TRUE(listener.has_value());
  const std::uint16_t k = 0x28;
  desk.hub.post(TapEvent{TapEventType::KeyDown, k, tap_flags::COMMAND | tap_flags::SHIFT, 0});
  desk.hub.press_key(platform::tap_keys::COMMAND_RIGHT);  // already counted as the left one: a release
  EXPECT_EQ(
      drain(**listener),
      (std::vector<KeyEvent>{key(Key::K, mods::CMD_LEFT | mods::SHIFT_LEFT, true),
                             modifier(mods::CMD_RIGHT, mods::CMD_LEFT | mods::CMD_RIGHT | mods::SHIFT_LEFT, true)}));
}

// The order matters: Ctrl goes down while the tap works, comes up while it is off, and only then
// does the notice arrive. The listener must both switch the tap on again and drop its stale
// modifier state. Otherwise the Shift press would be reported with CTRL_LEFT still held and would
// not match the registered shortcut.
TEST(KeyboardListener, ReenablesADisabledTapAndForgetsModifiersReleasedMeanwhile) {
  for (auto reason : {TapEventType::TapDisabledByTimeout, TapEventType::TapDisabledByUserInput}) {
    SimDesk desk(utils::real_clock());
    auto blocking = std::make_shared<BlockingSet>();
    blocking->insert(hotkey("shift_left"));
    auto listener = KeyboardListener::start(desk.env, blocking);
    ASSERT_TRUE(listener.has_value());
    desk.step("+ctrl_left");
    desk.hub.disable_taps();
    EXPECT_TRUE(desk.step("-ctrl_left"));  // unseen by the switched-off tap
    desk.hub.send_disable_notice(reason);
    EXPECT_FALSE(desk.step("+shift_left"));  // seen and swallowed again
    // Exactly two reports: no Ctrl release is made up for the one that was missed.
    EXPECT_EQ(drain(**listener), (std::vector<KeyEvent>{modifier(mods::CTRL_LEFT, mods::CTRL_LEFT, true),
                                                        modifier(mods::SHIFT_LEFT, mods::SHIFT_LEFT, true)}));
  }
}

// The order of starting decides the order of the taps. The newer listener swallows the press, so
// the older one receives a release without ever having seen the press, a sequence that other
// listeners must be able to cope with.
TEST(KeyboardListener, NewestTapSeesEventsFirstAndWhatItSwallowsNeverReachesOlderTaps) {
  SimDesk desk(utils::real_clock());
  auto older = KeyboardListener::start(desk.env);
  ASSERT_TRUE(older.has_value());
  auto blocking = std::make_shared<BlockingSet>();
  blocking->insert(hotkey("option_right"));
  auto newer = KeyboardListener::start(desk.env, blocking);
  ASSERT_TRUE(newer.has_value());
  EXPECT_EQ(desk.perform({"+option_right", "-option_right"}), (std::vector<bool>{false, true}));
  EXPECT_EQ(drain(**newer).size(), 2u);
  // The older tap and the application only ever got the release.
  EXPECT_EQ(drain(**older).size(), 1u);
  auto app = desk.hub.delivered();
  ASSERT_EQ(app.size(), 1u);
  // Flags of 0 identify this as the release; the press would have carried the Option flag.
  EXPECT_EQ(app[0], (TapEvent{TapEventType::FlagsChanged, platform::tap_keys::OPTION_RIGHT, 0, 0}));
}

// Destroying the listener must remove its tap. The test still holds the blocking set with the
// shortcut in it, so the last press passing through shows that the set alone swallows nothing.
TEST(KeyboardListener, SwallowsNothingOnceDropped) {
  SimDesk desk(utils::real_clock());
  auto blocking = std::make_shared<BlockingSet>();
  blocking->insert(hotkey("option_right"));
  auto listener = KeyboardListener::start(desk.env, blocking);
  ASSERT_TRUE(listener.has_value());
  EXPECT_FALSE(desk.step("+option_right"));
  // Lets the key go first, so that the last step is a new press and not a repeat of one still
  // held.
  desk.step("-option_right");
  listener->reset();
  EXPECT_EQ(desk.hub.live_taps(), 0u);
  EXPECT_TRUE(desk.step("+option_right"));
}

// Events queued before the tap died are delivered first, and only then does the listener report
// its end. A caller that polls with try_recv cannot tell that end from an empty queue;
// recv_timeout gives the distinct error.
TEST(KeyboardListener, EndsWhenItsTapIsInvalidated) {
  utils::FakeClock clock;
  SimDesk desk(clock);
  auto listener = KeyboardListener::start(desk.env);
  ASSERT_TRUE(listener.has_value());
  desk.step("+a");
  desk.hub.invalidate_taps();
  auto first = (*listener)->recv_timeout(std::chrono::hours(1));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, key(Key::A, mods::NONE, true));
  // No deadline of the clock passes: the answer comes from the closed channel alone.
  auto after = (*listener)->recv_timeout(utils::Clock::Duration::max());
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().message(), "Event loop not running");
  EXPECT_EQ((*listener)->try_recv(), std::nullopt);
}

// The deadline follows the injected clock, so the 100 ms and the hour cost no real time. An
// interrupt ends the wait with the same Timeout kind as a passed deadline, so a caller has to
// check for itself why it woke.
TEST(KeyboardListener, TimesOutOnTheInjectedClockAndWakesOnInterrupt) {
  utils::FakeClock clock;
  SimDesk desk(clock);
  auto listener = KeyboardListener::start(desk.env);
  ASSERT_TRUE(listener.has_value());
  // Written by the waiting threads and read here only after join, which is what makes sharing it
  // without a lock correct.
  std::expected<KeyEvent, Error> answer;
  std::thread waiter([&] { answer = (*listener)->recv_timeout(std::chrono::milliseconds(100)); });
  // Waits until the other thread has registered its deadline. If the clock moved first, the
  // deadline would be counted from the later time and the thread would never wake.
  ASSERT_TRUE(clock.wait_for_pending(1));
  clock.advance(std::chrono::milliseconds(100));
  waiter.join();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message(), "Operation timed out");

  // Nobody advances the clock by the hour, so only the interrupt can end this wait.
  std::thread interrupted([&] { answer = (*listener)->recv_timeout(std::chrono::hours(1)); });
  ASSERT_TRUE(clock.wait_for_pending(1));
  (*listener)->interrupt();
  interrupted.join();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().kind(), Error::Kind::Timeout);
}

// A refused start returns an error and leaves no tap behind. The permission is checked before a
// tap is requested, so the first case must find no creation attempt in the recorder.
TEST(KeyboardListener, RefusedStarts) {
  {
    SimDesk desk(utils::real_clock());
    desk.permissions.set_accessibility_trusted(false);
    auto listener = KeyboardListener::start(desk.env);
    ASSERT_FALSE(listener.has_value());
    EXPECT_EQ(listener.error().kind(), Error::Kind::AccessibilityNotGranted);
    EXPECT_TRUE(desk.recorder.details("event_tap.create").empty());
  }
  {
    SimDesk desk(utils::real_clock());
    // Here the permission is granted but creating the tap fails, which gives a different error
    // kind. Its message joins the general prefix with a detail that begins with the same words, so
    // the repetition is expected.
    desk.recorder.fail("event_tap.create", platform::PlatformError(utils::REFUSED));
    auto listener = KeyboardListener::start(desk.env);
    ASSERT_FALSE(listener.has_value());
    EXPECT_EQ(listener.error().message(),
              "Failed to create event tap: Failed to create event tap. Your terminal app may need accessibility "
              "permission in System Settings > Privacy & Security > Accessibility");
    EXPECT_EQ(desk.hub.live_taps(), 0u);
  }
}

}  // namespace
