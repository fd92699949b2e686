// The capsule on a real X desktop (Xvfb with the openbox window manager): shown while the
// user types in another application's text field, it appears where the placement puts it,
// above that window, and the field keeps the keyboard focus: keys still reach it.

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/dictation_state.hpp"
#include "bridge/events.hpp"
#include "overlay/display.hpp"
#include "overlay/geometry.hpp"
#include "overlay/install.hpp"
#include "platform/linux/desktop_services.hpp"
#include "platform/linux/x_pasteboard.hpp"
#include "platform/linux/xi2_event_tap.hpp"
#include "support/linux_panels.hpp"
#include "support/settings_store_fixture.hpp"

// X11's macros (None, Bool, Status) clash with names inside GoogleTest: included last.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "support/page_script.hpp"
#include "support/x_session.hpp"

namespace {

using test_support::focus_owner;
using test_support::gdk_xdisplay;
using test_support::pump_until;
using test_support::root_windows;
using test_support::window_within;
using test_support::xid_of;

class NoEvents final : public bridge::EventSink {
 public:
  utils::Result<void> emit(const std::string&, const std::string&) override { return {}; }
  utils::Result<void> emit_to(const std::string&, const std::string&, const std::string&) override { return {}; }
};

void type_key(KeySym sym) {
  KeyCode code = XKeysymToKeycode(gdk_xdisplay(), sym);
  XTestFakeKeyEvent(gdk_xdisplay(), code, True, CurrentTime);
  XTestFakeKeyEvent(gdk_xdisplay(), code, False, CurrentTime);
  XSync(gdk_xdisplay(), False);
}

TEST(CapsuleOnTheDesktop, AppearsAtItsPlaceAboveTheEditorWhichKeepsTheFocus) {
  test_support::ManagedDesktop desktop;
  ASSERT_TRUE(desktop.open()) << "GTK or openbox did not start";

  test_support::EditorWindow editor;
  ASSERT_TRUE(pump_until([&] { return editor.focused(); })) << "the editor never got the focus";

  test_support::LinuxPanels gtk("<!doctype html><title>Recording Overlay</title>");
  auto& [loop, screens, opener, windows, panels] = gtk;
  platform::linux_impl::Xi2EventTap keys;
  platform::linux_impl::XClipboardPasteboard pasteboard(loop);
  platform::linux_impl::XTextClipboard clipboard(pasteboard);
  NoEvents events;
  settings_test::Env env;
  env.store.update_logged([](settings::AppSettings& s) {
    s.overlay_style = settings::OverlayStyle::Minimal;
    s.overlay_position = settings::OverlayPosition::Bottom;
  });
  actions::DictationState state;
  state.OVERLAY_ENABLED = true;
  auto display = overlay::Display::create(overlay::DisplayDeps{
      .loop = loop,
      .windows = windows,
      .panels = panels,
      .screens = screens,
      .keys = keys,
      .clipboard = clipboard,
      .events = events,
      .clock = env.clock,
      .settings = [&env] { return env.store.get_settings(); },
      .state = state,
      .pointer_readable = [] { return true; },
      .tray_idle = [] {},
      .stop_pet_walk = {},
      .pet_redraw = {},
  });
  XWarpPointer(gdk_xdisplay(), 0, DefaultRootWindow(gdk_xdisplay()), 0, 0, 0, 0, 900, 100);
  XSync(gdk_xdisplay(), False);
  ASSERT_TRUE(overlay::create_panel(loop, windows, panels, "mirn", display->position(overlay::CREATION_SIZE)));

  display->show("recording");
  GtkWidget* capsule = windows.toplevel(overlay::LABEL);
  ASSERT_NE(capsule, nullptr);
  // The 1280 × 800 screen has no panels: centred, 15 points above the bottom edge.
  const XRectangle expected{473, 800 - 91 - 15, 333, 91};
  // Only the managed place counts (the reparenting starts at 0,0).
  auto placed = [&] {
    XRectangle at{};
    return gtk_widget_get_mapped(capsule) && test_support::managed(capsule) &&
           test_support::root_geometry(xid_of(capsule), at) && at.x == expected.x && at.y == expected.y &&
           at.width == expected.width && at.height == expected.height;
  };
  ASSERT_TRUE(pump_until(placed)) << "the capsule is not at 473,694 333x91" << [&] {
    XRectangle at{};
    return test_support::root_geometry(xid_of(capsule), at)
               ? " but at " + std::to_string(at.x) + "," + std::to_string(at.y) + " " + std::to_string(at.width) + "x" +
                     std::to_string(at.height)
               : std::string(" and has no geometry");
  }();

#ifdef MIRN_TEST_HOOKS
  // Its page is shown by a web process on this display, not on some other one.
  EXPECT_EQ(test_support::page_script(windows, overlay::LABEL, "return document.title;"), "\"Recording Overlay\"");
#endif

  // Above the editor in the manager's stacking order (bottom to top).
  auto stacked_above = [&] {
    auto stacking = root_windows("_NET_CLIENT_LIST_STACKING");
    auto editor_at = std::find(stacking.begin(), stacking.end(), xid_of(editor.window));
    auto capsule_at = std::find(stacking.begin(), stacking.end(), xid_of(capsule));
    return editor_at != stacking.end() && capsule_at != stacking.end() && capsule_at > editor_at;
  };
  EXPECT_TRUE(pump_until(stacked_above));

  // The editor still owns the keyboard: what the user types lands in its field.
  EXPECT_TRUE(editor.focused());
  EXPECT_FALSE(window_within(focus_owner(), xid_of(capsule)));
  type_key(XK_a);
  EXPECT_TRUE(pump_until([&] { return editor.text() == "a"; })) << "typed text: " << editor.text();
  EXPECT_TRUE(editor.focused());

  // A hide orders the capsule out 300 ms later; the focus never moved.
  display->hide_recording_overlay();
  env.clock.advance(std::chrono::milliseconds(300));
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(capsule); }));
  EXPECT_TRUE(editor.focused());
}

}  // namespace
