#pragma once
// Pieces of a desktop session on a test's private X server: a program run for the
// session's length (the window manager, a compositing manager), the main loop pumped
// until a condition holds, and the window manager's client lists. For tests that link
// GTK and Xlib; include after GoogleTest (X11's macros clash with its names).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "support/xvfb.hpp"

namespace test_support {

// A program of the session, stopped (SIGTERM, then reaped) at the end of its scope.
class SessionProgram {
 public:
  explicit SessionProgram(std::initializer_list<const char*> argv) {
    std::vector<const char*> args(argv);
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execvp(args[0], const_cast<char* const*>(args.data()));
      ::_exit(127);
    }
  }
  ~SessionProgram() { stop(); }
  SessionProgram(const SessionProgram&) = delete;
  SessionProgram& operator=(const SessionProgram&) = delete;
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A private X server that openbox manages; the test opens GTK on it with open().
class ManagedDesktop {
 public:
  // GTK is open on the server and the window manager has announced itself.
  bool open();

 private:
  Xvfb x_;
  SessionProgram openbox_{"openbox", "--sm-disable"};
};

// Iterates the default main context until `done` holds; false after `bound` of real time
// (a broken test fails instead of hanging).
inline bool pump_until(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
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

inline Display* gdk_xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// A window-list property of the root window (_NET_CLIENT_LIST, …_STACKING, …).
inline std::vector<::Window> root_windows(const char* property) {
  Atom atom = XInternAtom(gdk_xdisplay(), property, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<::Window> out;
  if (XGetWindowProperty(gdk_xdisplay(), DefaultRootWindow(gdk_xdisplay()), atom, 0, 1024, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    auto* windows = reinterpret_cast<::Window*>(data);
    out.assign(windows, windows + count);
    XFree(data);
  }
  return out;
}

// A window manager announced itself on the root window.
inline bool window_manager_running() { return !root_windows("_NET_SUPPORTING_WM_CHECK").empty(); }

// Waits until the window manager has handled every event and request that reached the
// server before this call: it answers a frame-extents request in turn, after them. A second
// round covers the events its handling caused (the focus changes it asked for). For a check
// that something did not happen, which no event announces.
inline bool window_manager_caught_up() {
  Display* display = gdk_xdisplay();
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  for (int round = 0; round < 2; ++round) {
    const ::Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    const bool answered = pump_until([&] {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      const bool set = XGetWindowProperty(display, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                          &after, &data) == Success &&
                       count == 4;
      if (data) XFree(data);
      return set;
    });
    XDestroyWindow(display, probe);
    XFlush(display);
    if (!answered) return false;
  }
  return true;
}

inline ::Window xid_of(GtkWidget* toplevel) { return GDK_WINDOW_XID(gtk_widget_get_window(toplevel)); }

// The window manager has taken the toplevel in (it is on the client list): until then its
// frame moves through places of the manager's own.
inline bool managed(GtkWidget* toplevel) {
  auto clients = root_windows("_NET_CLIENT_LIST");
  return std::find(clients.begin(), clients.end(), xid_of(toplevel)) != clients.end();
}

inline ::Window focus_owner() {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(gdk_xdisplay(), &focus, &revert);
  return focus;
}

inline bool ManagedDesktop::open() {
  return gtk_init_check(nullptr, nullptr) && pump_until(&window_manager_running);
}

// `window` is `top` or lies inside it.
inline bool window_within(::Window window, ::Window top) {
  while (window != 0 && window != DefaultRootWindow(gdk_xdisplay())) {
    if (window == top) return true;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(gdk_xdisplay(), window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    window = parent;
  }
  return false;
}

// The window's top-left corner on the root window, and its size; false when it is gone.
inline bool root_geometry(::Window window, XRectangle& out) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(gdk_xdisplay(), window, &attributes)) return false;
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(gdk_xdisplay(), window, DefaultRootWindow(gdk_xdisplay()), 0, 0, &x, &y, &child);
  out = XRectangle{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(attributes.width),
                   static_cast<unsigned short>(attributes.height)};
  return true;
}

// Another application's window with a focused text field.
struct EditorWindow {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* entry = gtk_entry_new();

  EditorWindow() {
    gtk_window_set_title(GTK_WINDOW(window), "Editor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), entry);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
  }
  ~EditorWindow() { gtk_widget_destroy(window); }

  bool focused() const {
    return gtk_widget_has_focus(entry) && gtk_window_is_active(GTK_WINDOW(window)) &&
           window_within(focus_owner(), xid_of(window));
  }
  std::string text() const { return gtk_entry_get_text(GTK_ENTRY(entry)); }
};

}  // namespace test_support
