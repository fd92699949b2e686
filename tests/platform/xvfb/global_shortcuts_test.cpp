// Global shortcuts on a private X server: a grabbed key under its modifiers reaches its
// handler as a press and a release, with Caps Lock or Num Lock on as well, and a key another
// program holds is refused.
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "olvo_keys/types/key.hpp"
#include "platform/error_codes.hpp"
#include "platform/event_tap.hpp"
#include "platform/linux/x_global_shortcuts.hpp"
#include "support/xvfb.hpp"
#include "utils/error_codes.hpp"

// X11's macros clash with names inside GoogleTest: included last.
#include <X11/keysym.h>

#include "support/x_typist.hpp"

namespace {

using platform::GlobalHotkey;
namespace flags = platform::tap_flags;

// Collects events from the shortcut handlers. Tests only sleep and look, without running any loop,
// so the handlers are called from another thread and the list needs its mutex. A handler keeps a
// pointer to this object, which must therefore stay alive while its shortcut can fire.
struct Seen {
  std::mutex mutex;
  std::vector<std::string> events;
  platform::GlobalHotkeyHandler handler(const std::string& name) {
    return [this, name](const GlobalHotkey&, bool pressed) {
      std::lock_guard lock(mutex);
      events.push_back(name + (pressed ? " down" : " up"));
    };
  }
  // Returns as soon as n events are there, or after ten seconds with whatever has come, so a
  // shortfall shows up in the caller's comparison. Asking for one more than expected waits out the
  // full time and so shows that nothing further arrives.
  std::vector<std::string> wait_for(std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        // The lock is held for the check only; keeping it through the sleep would hold up the
        // handlers.
        std::lock_guard lock(mutex);
        if (events.size() >= n) return events;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling a real X server
    }
    std::lock_guard lock(mutex);
    return events;
  }
};

std::uint16_t code(olvo_keys::Key key) {
  // The lookup result is dereferenced unchecked, so pass only keys that have a key code.
  return *olvo_keys::key_to_keycode(key);
}

class GlobalShortcutsOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = std::make_unique<test_support::Xvfb>(); }
  static void TearDownTestSuite() { xvfb_.reset(); }
  static inline std::unique_ptr<test_support::Xvfb> xvfb_;
};

TEST_F(GlobalShortcutsOnX, GrabbedKeysFireUnderEveryLockState) {
  platform::linux_impl::XGlobalShortcuts shortcuts;
  test_support::XTypist typist;
  ASSERT_TRUE(typist.ok());
  Seen seen;
  const GlobalHotkey ctrl_alt_d{flags::CONTROL | flags::ALTERNATE, code(olvo_keys::Key::D)};
  ASSERT_TRUE(shortcuts.register_shortcut(ctrl_alt_d, seen.handler("d")));
  EXPECT_TRUE(shortcuts.is_registered(ctrl_alt_d));
  // A second registration in the same object gives EXISTS, while a key held elsewhere gives
  // REFUSED. The first handler stays in place: the events below are named "d", never "again".
  EXPECT_EQ(shortcuts.register_shortcut(ctrl_alt_d, seen.handler("again")).error().code, utils::EXISTS);

  typist.type({XK_d, -XK_d});  // without its modifiers: not the shortcut
  typist.type({XK_Control_L, XK_Alt_L, XK_d, -XK_d, -XK_Alt_L, -XK_Control_L});
  // A positive keysym is a press and a negative one a release. Num Lock is left on for this chord;
  // the next line turns it off and Caps Lock on, and the last chord uses the right Control and
  // then turns Caps Lock off. Three chords with a down and an up each make the six events.
  typist.type({XK_Num_Lock, -XK_Num_Lock, XK_Control_L, XK_Alt_L, XK_d, -XK_d, -XK_Alt_L, -XK_Control_L});
  typist.type({XK_Num_Lock, -XK_Num_Lock, XK_Caps_Lock, -XK_Caps_Lock});
  typist.type({XK_Control_R, XK_Alt_L, XK_d, -XK_d, -XK_Alt_L, -XK_Control_R, XK_Caps_Lock, -XK_Caps_Lock});
  EXPECT_EQ(seen.wait_for(6), (std::vector<std::string>{"d down", "d up", "d down", "d up", "d down", "d up"}));

  ASSERT_TRUE(shortcuts.unregister_shortcut(ctrl_alt_d));
  EXPECT_EQ(shortcuts.unregister_shortcut(ctrl_alt_d).error().code, utils::NOT_FOUND);
  typist.type({XK_Control_L, XK_Alt_L, XK_d, -XK_d, -XK_Alt_L, -XK_Control_L});
  EXPECT_EQ(seen.wait_for(7).size(), 6u);
}

TEST_F(GlobalShortcutsOnX, AKeyAnotherProgramHoldsIsRefused) {
  // Two separate objects stand in for two programs competing for the same key.
  platform::linux_impl::XGlobalShortcuts first;
  platform::linux_impl::XGlobalShortcuts second;
  Seen seen;
  const GlobalHotkey hotkey{flags::COMMAND | flags::SHIFT, code(olvo_keys::Key::K)};
  ASSERT_TRUE(first.register_shortcut(hotkey, seen.handler("k")));
  auto refused = second.register_shortcut(hotkey, seen.handler("k2"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, utils::REFUSED);
  // A refused registration must leave no entry behind in the object that asked.
  EXPECT_FALSE(second.is_registered(hotkey));
}

TEST(GlobalShortcutsWithoutX, RegistrationIsUnsupported) {
  ::setenv("DISPLAY", ":1999", 1);
  // Built only after DISPLAY has been changed. Construction has to succeed without a server, and
  // the failure is reported when a shortcut is registered; the null handler is never called.
  platform::linux_impl::XGlobalShortcuts shortcuts;
  auto refused = shortcuts.register_shortcut(GlobalHotkey{flags::CONTROL, code(olvo_keys::Key::K)}, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, platform::UNSUPPORTED);
}

}  // namespace
