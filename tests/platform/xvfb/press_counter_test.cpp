// The session's press counters on a private X server: every key and button press typed
// through XTest counts once under its kind; releases, modifier keys and the scroll wheel
// not at all.
#include <array>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "platform/linux/xi2_event_tap.hpp"
#include "support/desktop_peer.hpp"
#include "support/xvfb.hpp"

// X11's macros clash with names inside GoogleTest: included last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using platform::TapEventType;

constexpr std::array<TapEventType, 4> KINDS = {TapEventType::KeyDown, TapEventType::LeftMouseDown,
                                               TapEventType::RightMouseDown, TapEventType::OtherMouseDown};

std::array<std::uint32_t, 4> counts(platform::linux_impl::Xi2EventTap& tap) {
  std::array<std::uint32_t, 4> out{};
  for (std::size_t i = 0; i < KINDS.size(); ++i) out[i] = tap.event_counter(KINDS[i]).value_or(999'999);
  return out;
}

TEST(PressCountersOnX, EachPressCountsOnceUnderItsKind) {
  test_support::Xvfb x;
  platform::linux_impl::Xi2EventTap tap;
  const auto before = counts(tap);
  EXPECT_EQ(tap.event_counter(TapEventType::KeyUp), std::nullopt);

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // A modifier's press is a change of the held flags, as on a Mac: the dictation key
  // itself (Alt_R), the Shift of a capital letter, Control, Super, AltGr and the locks.
  // Caps Lock goes twice, to leave it as it was.
  std::uint32_t typed = 0;
  for (KeySym key : {XK_a, XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_Super_L,
                     XK_ISO_Level3_Shift, XK_Caps_Lock, XK_Caps_Lock, XK_b}) {
    const KeyCode code = XKeysymToKeycode(display, key);
    if (code == 0) continue;
    typed += key == XK_a || key == XK_b;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
  }
  EXPECT_EQ(typed, 2U);
  for (unsigned button : {1u, 1u, 3u, 2u, 4u, 5u, 8u}) {
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);

  const std::array<std::uint32_t, 4> expected = {before[0] + typed, before[1] + 2, before[2] + 1, before[3] + 2};
  EXPECT_TRUE(test_support::wait_until([&] { return counts(tap) == expected; }));
  EXPECT_EQ(counts(tap), expected);
}

}  // namespace
