#include "platform/linux/ewmh_workspace.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/x_desktop.hpp"

namespace platform::linux_impl {

namespace {

// WM_CLASS holds the instance name, a NUL, the class name and usually a final NUL.
std::string class_name(const std::string& wm_class) {
  const auto split = wm_class.find('\0');
  if (split == std::string::npos) return {};
  std::string name = wm_class.substr(split + 1);
  if (auto end = name.find('\0'); end != std::string::npos) name.resize(end);
  return name;
}

// A window the user would see and switch away from: dialogs and the main window, not the
// capsule or other panels, which never take the focus.
bool hides_with_app(GtkWindow* window) {
  return gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
         gtk_window_get_accept_focus(window) && !gtk_window_get_skip_taskbar_hint(window);
}

XId active_window(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XId window = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                         False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && format == 32 && count == 1) {
    window = *reinterpret_cast<const unsigned long*>(data);
  }
  if (data) XFree(data);
  return window;
}

// Asks the window manager to activate `window` as a pager would, which it grants
// without the focus-stealing checks applications get.
void activate(Display* display, XId window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

bool is_own(XId window, const std::vector<GtkWindow*>& own) {
  for (GtkWindow* w : own) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    if (gdk && GDK_WINDOW_XID(gdk) == window) return true;
  }
  return false;
}

// Window managers activate a window that leaves the iconic state whatever its user time
// says; once it is mapped again, the window that was active gets the focus back.
struct FocusBack {
  XId previous = 0;
  gulong handler = 0;
};

gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* back = static_cast<FocusBack*>(data);
  activate(gdk_x11_get_default_xdisplay(), back->previous);
  g_signal_handler_disconnect(widget, back->handler);  // frees `back`
  return FALSE;
}

void give_focus_back_when_mapped(GtkWindow* window, XId previous) {
  auto* back = new FocusBack{previous, 0};
  back->handler = g_signal_connect_data(
      window, "map-event", G_CALLBACK(on_mapped), back,
      [](gpointer data, GClosure*) { delete static_cast<FocusBack*>(data); }, GConnectFlags(0));
}

}  // namespace

struct EwmhWorkspace::Hidden {
  std::vector<GtkWindow*> windows;  // each holds a reference

  void release() {
    for (GtkWindow* window : windows) g_object_unref(window);
    windows.clear();
  }
  ~Hidden() { release(); }
};

EwmhWorkspace::EwmhWorkspace(XDesktop& x) : x_(x), hidden_(std::make_unique<Hidden>()) {}
EwmhWorkspace::~EwmhWorkspace() = default;

std::optional<RunningApp> EwmhWorkspace::frontmost() const {
  auto found = active();
  if (!found) return std::nullopt;
  return std::move(found->app);
}

std::optional<ActiveWindow> EwmhWorkspace::active() const {
  XDesktop::Reads x(x_);
  auto active = x.numbers(x.root(), "_NET_ACTIVE_WINDOW");
  if (!active || active->empty() || active->front() == 0) return std::nullopt;
  const XId window = active->front();
  // The property can still name a window that closed (and whose id a new window of another
  // client took over) until the window manager updates it; only a managed client counts.
  auto managed = x.numbers(x.root(), "_NET_CLIENT_LIST");
  if (!managed || std::find(managed->begin(), managed->end(), window) == managed->end()) return std::nullopt;
  auto pid = x.numbers(window, "_NET_WM_PID");
  if (!pid || pid->empty() || pid->front() == 0) return std::nullopt;
  auto wm_class = x.bytes(window, "WM_CLASS");
  if (!x.ok()) return std::nullopt;
  ActiveWindow found{window,
                     RunningApp{wm_class ? class_name(*wm_class) : std::string(), static_cast<int>(pid->front())}};
  if (found.app.pid == own_pid()) found.app.bundle_id = OWN_BUNDLE_ID;
  return found;
}

int EwmhWorkspace::own_pid() const { return static_cast<int>(::getpid()); }

void EwmhWorkspace::hide_own_app() {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (!hides_with_app(window)) continue;
    hidden_->windows.push_back(GTK_WINDOW(g_object_ref(window)));
    gtk_window_iconify(window);
  }
  g_list_free(toplevels);
}

void EwmhWorkspace::unhide_own_app_without_activation() {
  if (hidden_->windows.empty()) return;
  const XId previous = active_window(gdk_x11_get_default_xdisplay());
  const bool restore = previous != 0 && !is_own(previous, hidden_->windows);
  for (GtkWindow* window : hidden_->windows) {
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    if (restore) give_focus_back_when_mapped(window, previous);
    const gboolean focus_on_map = gtk_window_get_focus_on_map(window);
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_deiconify(window);
    gtk_window_set_focus_on_map(window, focus_on_map);
  }
  hidden_->release();
}

}  // namespace platform::linux_impl
