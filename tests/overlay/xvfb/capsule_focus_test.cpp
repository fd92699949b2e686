// The capsule on a real X desktop (Xvfb with the openbox window manager): shown while the
// user types in another application's text field, it appears where the placement puts it,
// above that window, and the field keeps the keyboard focus: keys still reach it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/linux/gdk_screens.hpp"
#include "platform/linux/gtk_loop.hpp"
#include "platform/linux/gtk_panels.hpp"
#include "platform/linux/gtk_windows.hpp"
#include "platform/linux/x_pasteboard.hpp"
#include "platform/linux/xi2_event_tap.hpp"
#include "support/settings_store_fixture.hpp"
#include "support/xvfb.hpp"

// X11's macros (None, Bool, Status) clash with names inside GoogleTest: included last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace {

constexpr auto FAILURE_BOUND = std::chrono::seconds(20);

bool pump_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + FAILURE_BOUND;
  // Wakes the blocking iteration now and then so the deadline is seen.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool met = done();
  while (!met && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    met = done();
  }
  g_source_remove(tick);
  return met;
}

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

std::vector<::Window> window_list(const char* property) {
  Atom atom = XInternAtom(xdisplay(), property, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<::Window> out;
  if (XGetWindowProperty(xdisplay(), DefaultRootWindow(xdisplay()), atom, 0, 1024, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    auto* windows = reinterpret_cast<::Window*>(data);
    out.assign(windows, windows + count);
    XFree(data);
  }
  return out;
}

// The openbox window manager on the test's display, so that focus and stacking behave as
// on a desktop.
class Openbox {
 public:
  Openbox() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Openbox() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The manager announced itself on the root window.
  static bool managing() { return !window_list("_NET_SUPPORTING_WM_CHECK").empty(); }

 private:
  pid_t pid_ = -1;
};

::Window xid(GtkWidget* toplevel) { return GDK_WINDOW_XID(gtk_widget_get_window(toplevel)); }

::Window focus_owner() {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(xdisplay(), &focus, &revert);
  return focus;
}

// The window is `top` or lies inside it (GTK hands the focus to a small child of its
// toplevel when the window manager offers it).
bool within(::Window window, ::Window top) {
  while (window != 0 && window != DefaultRootWindow(xdisplay())) {
    if (window == top) return true;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(xdisplay(), window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    window = parent;
  }
  return false;
}

// Where the window's top-left corner is on the root window, and its size.
std::optional<XRectangle> root_geometry(::Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(xdisplay(), window, &attributes)) return std::nullopt;
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(xdisplay(), window, DefaultRootWindow(xdisplay()), 0, 0, &x, &y, &child);
  return XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(attributes.width),
                    static_cast<unsigned short>(attributes.height)};
}

class NoOpener final : public platform::Opener {
 public:
  platform::PResult<void> open(const std::string&) override { return {}; }
};

class NoEvents final : public bridge::EventSink {
 public:
  utils::Result<void> emit(const std::string&, const std::string&) override { return {}; }
  utils::Result<void> emit_to(const std::string&, const std::string&, const std::string&) override { return {}; }
};

// Another application's window with a focused text field.
struct TypingWindow {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* entry = gtk_entry_new();

  TypingWindow() {
    gtk_window_set_title(GTK_WINDOW(window), "Editor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
  }
  ~TypingWindow() { gtk_widget_destroy(window); }

  bool focused() const {
    return gtk_widget_has_focus(entry) && gtk_window_is_active(GTK_WINDOW(window)) && within(focus_owner(), xid(window));
  }
  std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry)); }
};

void type_key(KeySym sym) {
  KeyCode code = XKeysymToKeycode(xdisplay(), sym);
  XTestFakeKeyEvent(xdisplay(), code, True, CurrentTime);
  XTestFakeKeyEvent(xdisplay(), code, False, CurrentTime);
  XSync(xdisplay(), False);
}

TEST(CapsuleOnTheDesktop, AppearsAtItsPlaceAboveTheEditorWhichKeepsTheFocus) {
  test_support::Xvfb x;
  Openbox wm;
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  ASSERT_TRUE(pump_until(&Openbox::managing)) << "openbox did not start";

  TypingWindow editor;
  ASSERT_TRUE(pump_until([&] { return editor.focused(); })) << "the editor never got the focus";

  platform::linux_impl::GtkLoop loop;
  platform::linux_impl::GdkScreens screens;
  NoOpener opener;
  platform::linux_impl::GtkWindows windows(std::nullopt, opener, "test");
  windows.set_asset_provider([](std::string_view) -> std::optional<platform::WebAsset> {
    return platform::WebAsset{"<!doctype html><title>Recording Overlay</title>", "text/html; charset=utf-8", {}};
  });
  platform::linux_impl::GtkPanels panels(windows, screens);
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
  XWarpPointer(xdisplay(), 0, DefaultRootWindow(xdisplay()), 0, 0, 0, 0, 900, 100);
  XSync(xdisplay(), False);
  ASSERT_TRUE(overlay::create_panel(loop, windows, panels, "mirn", display->position(overlay::CREATION_SIZE)));

  display->show("recording");
  GtkWidget* capsule = windows.toplevel(overlay::LABEL);
  ASSERT_NE(capsule, nullptr);
  // The 1280 × 800 screen has no panels: centred, 15 points above the bottom edge.
  const XRectangle expected{473, 800 - 91 - 15, 333, 91};
  // Until the window manager has taken the capsule in, its frame moves through places of
  // the manager's own (the reparenting starts at 0,0); only the managed place counts.
  auto managed = [&] {
    auto clients = window_list("_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), xid(capsule)) != clients.end();
  };
  auto placed = [&] {
    auto at = gtk_widget_get_mapped(capsule) && managed() ? root_geometry(xid(capsule)) : std::nullopt;
    return at && at->x == expected.x && at->y == expected.y && at->width == expected.width &&
           at->height == expected.height;
  };
  ASSERT_TRUE(pump_until(placed)) << "the capsule is not at 473,694 333x91"
                                  << [&] {
                                       auto at = root_geometry(xid(capsule));
                                       return at ? " but at " + std::to_string(at->x) + "," + std::to_string(at->y) + " " +
                                                       std::to_string(at->width) + "x" + std::to_string(at->height)
                                                 : std::string(" and has no geometry");
                                     }();

  // Above the editor in the manager's stacking order (bottom to top).
  auto stacked_above = [&] {
    auto stacking = window_list("_NET_CLIENT_LIST_STACKING");
    auto editor_at = std::find(stacking.begin(), stacking.end(), xid(editor.window));
    auto capsule_at = std::find(stacking.begin(), stacking.end(), xid(capsule));
    return editor_at != stacking.end() && capsule_at != stacking.end() && capsule_at > editor_at;
  };
  EXPECT_TRUE(pump_until(stacked_above));

  // The editor still owns the keyboard: what the user types lands in its field.
  EXPECT_TRUE(editor.focused());
  EXPECT_FALSE(within(focus_owner(), xid(capsule)));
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
