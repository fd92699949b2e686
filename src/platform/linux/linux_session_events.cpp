/*
 * Turns signals from logind, GTK and the X root window into SessionEvent values and passes them to
 * the subscribed receivers. The constructor connects the sources; their static callbacks get the
 * Impl as user pointer, build an event and call post(). A source that is not there is skipped and
 * the others still work. GTK must be initialised first, because the default screen, settings and
 * display are looked up only once, during construction.
 */
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/linux/pet_system.hpp"

namespace platform::linux_impl {

// The sources are connected once, on the main thread at start; subscribing only joins
// the list of receivers, so it is in effect at once from any thread.
struct LinuxSessionEvents::Impl {
  std::mutex mutex;
  std::map<int, std::function<void(const SessionEvent&)>> receivers;
  // Ids only count up, so a late unsubscribe cannot erase a newer receiver.
  int next_id = 0;
  std::atomic<int> reduce_motion{-1};  // -1 unknown
  GDBusConnection* system_bus = nullptr;
  std::vector<guint> dbus_ids;
  GdkScreen* screen = nullptr;
  gulong monitors_handler = 0;
  GtkSettings* settings = nullptr;
  gulong animations_handler = 0;
  GdkWindow* root = nullptr;
  Atom active_window_atom = None;

  // Copies the receivers under the lock and calls them after releasing it, so a receiver may
  // subscribe or unsubscribe from its callback without deadlocking on the mutex. A receiver
  // removed during a round can still get that event: if 0 and 1 are listed and 0 removes 1, 1 is
  // still called this time.
  void post(const SessionEvent& event) {
    std::vector<std::function<void(const SessionEvent&)>> targets;
    {
      std::lock_guard lock(mutex);
      for (const auto& [_, fn] : receivers) targets.push_back(fn);
    }
    for (const auto& fn : targets) fn(event);
  }

  void read_animations() {
    gboolean enabled = TRUE;
    g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
    // The sense is inverted: animations on stores 0, off stores 1. Without settings the value
    // stays -1.
    reduce_motion = enabled ? 0 : 1;
  }

  static void on_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                       gpointer user) {
    gboolean going = FALSE;
    // g_variant_get needs a matching type, so a signal of another shape is dropped here. logind
    // sends true before sleep and false after waking.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
    g_variant_get(params, "(b)", &going);
    static_cast<Impl*>(user)->post({SessionEvent::Kind::Sleep, going != FALSE, {}});
  }
  static void on_lock(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*,
                      gpointer user) {
    static_cast<Impl*>(user)->post({SessionEvent::Kind::ScreenLock, std::string_view(signal) == "Lock", {}});
  }
  static void on_monitors(GdkScreen*, gpointer user) {
    static_cast<Impl*>(user)->post({SessionEvent::Kind::ScreensChanged, false, {}});
  }
  static void on_animations(GObject*, GParamSpec*, gpointer user) {
    auto* impl = static_cast<Impl*>(user);
    // Refreshed before posting, so a receiver that calls reduce_motion() reads the new setting;
    // the event's own flag is always false here.
    impl->read_animations();
    impl->post({SessionEvent::Kind::ReduceMotion, false, {}});
  }

  // The WM_CLASS class of the window the window manager made active.
  std::string active_class(Display* display) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window root_window = GDK_WINDOW_XID(root);
    if (XGetWindowProperty(display, root_window, active_window_atom, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success) {
      return {};
    }
    ::Window active = 0;
    // Xlib returns format 32 items as longs, 8 bytes each on 64-bit Linux, so the item is read as
    // a Window, not a 32-bit integer. A missing property leaves active at 0.
    if (data && format == 32 && count == 1) active = *reinterpret_cast<::Window*>(data);
    if (data) XFree(data);
    if (active == 0) return {};
    // The window may close before it is queried; without the trap, the BadWindow error would end
    // the process through GDK's handler.
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XClassHint hint{};
    std::string cls;
    if (XGetClassHint(display, active, &hint)) {
      if (hint.res_class) cls = hint.res_class;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    return cls;
  }

  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer user) {
    auto* impl = static_cast<Impl*>(user);
    auto* event = static_cast<XEvent*>(xevent);
    if (event->type == PropertyNotify && event->xproperty.atom == impl->active_window_atom) {
      // Deleting the property also raises PropertyNotify, and active_class() then returns an empty
      // string, so receivers must accept AppActivated without a class.
      impl->post({SessionEvent::Kind::AppActivated, false, impl->active_class(event->xproperty.display)});
    }
    return GDK_FILTER_CONTINUE;
  }

  void subscribe_logind() {
    system_bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!system_bus) return;
    dbus_ids.push_back(g_dbus_connection_signal_subscribe(system_bus, "org.freedesktop.login1",
                                                          "org.freedesktop.login1.Manager", "PrepareForSleep",
                                                          "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          on_sleep, this, nullptr));
    // Lock and Unlock are sent on the session's own object, so its path is looked up first. The
    // call blocks for at most 1000 ms; if it fails, only the sleep signal stays subscribed.
    GVariant* reply = g_dbus_connection_call_sync(
        system_bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (!reply) return;
    const gchar* path = nullptr;
    // The & borrows the path from reply, so reply is released only after the loop has used it.
    g_variant_get(reply, "(&o)", &path);
    for (const char* signal : {"Lock", "Unlock"}) {
      dbus_ids.push_back(g_dbus_connection_signal_subscribe(system_bus, "org.freedesktop.login1",
                                                            "org.freedesktop.login1.Session", signal, path, nullptr,
                                                            G_DBUS_SIGNAL_FLAGS_NONE, on_lock, this, nullptr));
    }
    g_variant_unref(reply);
  }

  void connect_toolkit() {
    screen = gdk_screen_get_default();
    if (screen) monitors_handler = g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors), this);
    settings = gtk_settings_get_default();
    if (settings) {
      read_animations();
      animations_handler = g_signal_connect(settings, "notify::gtk-enable-animations", G_CALLBACK(on_animations), this);
    }
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    root = gdk_get_default_root_window();
    active_window_atom = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    // Adds to the current mask; replacing it would drop root events already selected.
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, on_root_event, this);
  }

  // The callbacks were registered with a raw this on objects that can outlive Impl, so they are
  // detached before its memory goes. The checks skip sources that were never connected.
  ~Impl() {
    if (root) gdk_window_remove_filter(root, on_root_event, this);
    if (screen && monitors_handler) g_signal_handler_disconnect(screen, monitors_handler);
    if (settings && animations_handler) g_signal_handler_disconnect(settings, animations_handler);
    if (system_bus) {
      for (guint id : dbus_ids) g_dbus_connection_signal_unsubscribe(system_bus, id);
      g_object_unref(system_bus);
    }
  }
};

LinuxSessionEvents::LinuxSessionEvents() : impl_(std::make_shared<Impl>()) {
  impl_->subscribe_logind();
  impl_->connect_toolkit();
}

LinuxSessionEvents::~LinuxSessionEvents() = default;

std::optional<bool> LinuxSessionEvents::reduce_motion() const {
  int value = impl_->reduce_motion.load();
  if (value < 0) return std::nullopt;
  return value == 1;
}

Subscription LinuxSessionEvents::subscribe(std::function<void(const SessionEvent&)> fn) {
  int id = 0;
  {
    std::lock_guard lock(impl_->mutex);
    id = impl_->next_id++;
    impl_->receivers.emplace(id, std::move(fn));
  }
  // The weak pointer lets a Subscription outlive LinuxSessionEvents; releasing it then does
  // nothing.
  return Subscription([impl = std::weak_ptr<Impl>(impl_), id] {
    if (auto i = impl.lock()) {
      std::lock_guard lock(i->mutex);
      i->receivers.erase(id);
    }
  });
}

}  // namespace platform::linux_impl
