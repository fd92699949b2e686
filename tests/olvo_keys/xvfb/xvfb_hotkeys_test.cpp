// Keys typed on a private X server (through XTest) reach the hotkey manager as presses and
// releases of the registered hotkeys, and a registered hotkey's keystrokes never reach the
// focused GTK window while other keys do.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "olvo_keys/listener.hpp"
#include "olvo_keys/manager.hpp"
#include "olvo_keys/types/key.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/x_key_table.hpp"
#include "platform/linux/xi2_event_tap.hpp"
#include "support/xvfb.hpp"

// X11's macros (None, Bool, Status) clash with names inside GoogleTest: included last.
#include <X11/keysym.h>

#include "support/x_grab_probe.hpp"
#include "support/x_session.hpp"
#include "support/x_typist.hpp"

namespace {

using namespace olvo_keys;
constexpr auto FAILURE_BOUND = std::chrono::seconds(10);

using test_support::pump_until;

// A focused toplevel that records the keys it receives.
class FocusedWindow {
 public:
  FocusedWindow() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), &pressed_);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(on_key), &released_);
    gtk_widget_show_all(window_);
    pump_until([&] { return gtk_widget_get_mapped(window_) != 0; }, FAILURE_BOUND);
    XSetInputFocus(GDK_WINDOW_XDISPLAY(gtk_widget_get_window(window_)), GDK_WINDOW_XID(gtk_widget_get_window(window_)),
                   RevertToParent, CurrentTime);
    pump_until([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window_)) != 0; }, FAILURE_BOUND);
  }
  ~FocusedWindow() { gtk_widget_destroy(window_); }

  bool got_press(guint keyval) const { return contains(pressed_, keyval); }
  bool got_release(guint keyval) const { return contains(released_, keyval); }
  bool has_focus() const { return gtk_window_has_toplevel_focus(GTK_WINDOW(window_)) != 0; }

 private:
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer list) {
    static_cast<std::vector<guint>*>(list)->push_back(gdk_keyval_to_lower(event->keyval));
    return FALSE;
  }
  static bool contains(const std::vector<guint>& list, guint keyval) {
    return std::find(list.begin(), list.end(), keyval) != list.end();
  }

  GtkWidget* window_;
  std::vector<guint> pressed_;
  std::vector<guint> released_;
};

class XvfbHotkeys : public ::testing::Test {
 protected:
  // One server for the suite: GTK connects once per process.
  static void SetUpTestSuite() {
    xvfb_ = std::make_unique<test_support::Xvfb>();
    gtk_ready = gtk_init_check(nullptr, nullptr) != 0;
  }
  static void TearDownTestSuite() { xvfb_.reset(); }
  static inline std::unique_ptr<test_support::Xvfb> xvfb_;
  static inline bool gtk_ready = false;

  platform::linux_impl::Xi2EventTap tap;
  platform::linux_impl::FixedPermissions permissions;
  Environment env{tap, permissions, utils::real_clock()};
  test_support::XTypist typist;
};

// Every keysym the X tap knows lands on a key of the library or on a modifier key.
TEST(XKeyTable, EveryKeysymNamesAKnownKey) {
  for (const auto& entry : platform::linux_impl::x_key_table()) {
    EXPECT_TRUE(keycode_to_key(entry.key_code).has_value() || platform::is_modifier_key(entry.key_code))
        << XKeysymToString(entry.keysym);
  }
}

TEST_F(XvfbHotkeys, TypedKeysReachTheListenerWithTheirSides) {
  ASSERT_TRUE(typist.ok());
  auto listener = KeyboardListener::start(env);
  ASSERT_TRUE(listener.has_value()) << listener.error().message();
  typist.type(
      {XK_Alt_R, XK_Shift_L, XK_a, -XK_a, -XK_Shift_L, -XK_Alt_R, XK_Super_L, XK_space, -XK_space, -XK_Super_L});
  const std::vector<KeyEvent> expected = {
      {mods::OPT_RIGHT, mods::OPT_RIGHT, true, std::nullopt},
      {mods::SHIFT_LEFT, mods::OPT_RIGHT | mods::SHIFT_LEFT, true, std::nullopt},
      {std::nullopt, mods::OPT_RIGHT | mods::SHIFT_LEFT, true, Key::A},
      {std::nullopt, mods::OPT_RIGHT | mods::SHIFT_LEFT, false, Key::A},
      {mods::SHIFT_LEFT, mods::OPT_RIGHT, false, std::nullopt},
      {mods::OPT_RIGHT, mods::NONE, false, std::nullopt},
      {mods::CMD_LEFT, mods::CMD_LEFT, true, std::nullopt},
      {std::nullopt, mods::CMD_LEFT, true, Key::Space},
      {std::nullopt, mods::CMD_LEFT, false, Key::Space},
      {mods::CMD_LEFT, mods::NONE, false, std::nullopt},
  };
  std::vector<KeyEvent> seen;
  while (seen.size() < expected.size()) {
    auto event = (*listener)->recv_timeout(FAILURE_BOUND);
    ASSERT_TRUE(event.has_value()) << event.error().message() << " after " << seen.size() << " events";
    seen.push_back(*event);
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(XvfbHotkeys, RegisteredHotkeysFireAndNeverReachTheFocusedWindow) {
  ASSERT_TRUE(gtk_ready);
  ASSERT_TRUE(typist.ok());
  FocusedWindow window;
  ASSERT_TRUE(window.has_focus());
  auto manager = HotkeyManager::new_with_blocking(env);
  ASSERT_TRUE(manager.has_value()) << manager.error().message();
  auto dictation = (*manager)->register_hotkey(*Hotkey::from_str("option_right"));
  auto chord = (*manager)->register_hotkey(*Hotkey::from_str("ctrl+k"));
  ASSERT_TRUE(dictation.has_value() && chord.has_value());
  // Typed the moment the registrations returned.
  typist.type({XK_Alt_R, XK_b, -XK_b, -XK_Alt_R});
  EXPECT_EQ((*manager)->recv_timeout(FAILURE_BOUND), (HotkeyEvent{*dictation, HotkeyState::Pressed}));
  EXPECT_EQ((*manager)->recv_timeout(FAILURE_BOUND), (HotkeyEvent{*dictation, HotkeyState::Released}));

  typist.type({XK_Control_L, XK_k, -XK_k, -XK_Control_L});
  EXPECT_EQ((*manager)->recv_timeout(FAILURE_BOUND), (HotkeyEvent{*chord, HotkeyState::Pressed}));
  EXPECT_EQ((*manager)->recv_timeout(FAILURE_BOUND), (HotkeyEvent{*chord, HotkeyState::Released}));

  // Keys the X server delivers after the hotkeys arrive after them: once "c" is in, the
  // window has had every chance to see the swallowed ones.
  typist.tap(XK_c);
  ASSERT_TRUE(pump_until([&] { return window.got_release(GDK_KEY_c); }, FAILURE_BOUND));
  EXPECT_FALSE(window.got_press(GDK_KEY_Alt_R));
  EXPECT_FALSE(window.got_release(GDK_KEY_Alt_R));
  EXPECT_FALSE(window.got_press(GDK_KEY_k));
  EXPECT_TRUE(window.got_press(GDK_KEY_Control_L));  // ctrl alone is no hotkey

  // Once the manager is gone nothing is swallowed any more.
  manager->reset();
  typist.type({XK_Control_L, XK_k, -XK_k, -XK_Control_L, XK_c});
  EXPECT_TRUE(pump_until([&] { return window.got_press(GDK_KEY_k); }, FAILURE_BOUND));
  typist.key(XK_c, false);
}

// A registration holds from the moment it returns, and so does a removal: another client
// asking for the key right then finds it taken, and right after the removal gets it. Many
// rounds, as a tap thread that grabs late loses only some of them.
TEST_F(XvfbHotkeys, RegistrationsAndRemovalsHoldWhenTheyReturn) {
  test_support::XGrabProbe probe;
  ASSERT_TRUE(probe.ok());
  auto manager = HotkeyManager::new_with_blocking(env);
  ASSERT_TRUE(manager.has_value()) << manager.error().message();
  const Hotkey chord = *Hotkey::from_str("ctrl+k");
  for (int round = 0; round < 50; ++round) {
    auto id = (*manager)->register_hotkey(chord);
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(probe.taken(XK_k, ControlMask)) << "registration " << round;
    ASSERT_TRUE((*manager)->unregister(*id).has_value());
    ASSERT_FALSE(probe.taken(XK_k, ControlMask)) << "removal " << round;
  }
  auto kept = (*manager)->register_hotkey(chord);
  ASSERT_TRUE(kept.has_value());
  manager->reset();
  EXPECT_FALSE(probe.taken(XK_k, ControlMask)) << "after the manager ended";
}

}  // namespace
