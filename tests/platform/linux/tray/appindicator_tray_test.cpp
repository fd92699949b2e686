// The real tray backend against a StatusNotifier watcher stand-in on a private session
// bus: the indicator registers its item, the panel side reads the icon, title, status and
// menu over D-Bus and clicks an item, which reaches the tray's subscriber. Without a
// watcher the tray runs degraded.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/appindicator_tray.hpp"
#include "support/session_bus.hpp"
#include "support/xvfb.hpp"

#include <gio/gio.h>

// X11's macros clash with names inside GoogleTest: included last.
#include "support/x_session.hpp"

namespace {

using platform::TrayMenuItem;
using platform::linux_impl::AppIndicatorTray;

using test_support::pump_until;

// Plays both ends of the StatusNotifier protocol in one process. WatcherStandin takes the
// watcher's bus name on a second connection and records the item that registers; item_property,
// panel_menu and panel_click then read and press that item through panel_call, which keeps the
// main context turning until the reply is in. start_desktop has to run first, since it brings up
// the X server, the bus and GTK. In the panel test the watcher must exist before the tray is
// built, and an item must have registered before a helper runs, because the helpers dereference
// item().
const char* WATCHER_XML = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// The panel's side of the protocol: owns the watcher name and remembers the item that
// registered.
class WatcherStandin {
 public:
  // On a connection of its own, as a panel is another process: the item's calls and ours
  // must not wait on each other in one main context.
  explicit WatcherStandin(const std::string& address) {
    // The first flag makes this side run the client half of the handshake. The second sends the
    // Hello call that gives the connection its unique name, which the bus needs before it routes
    // messages here.
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // With this flag TRUE, GIO would end the whole test process when the bus closes the
    // connection.
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
    // The third slot is the property setter. It can stay null because the XML declares its
    // properties as read only.
    static const GDBusInterfaceVTable vtable = {&WatcherStandin::on_call, &WatcherStandin::on_get, nullptr, {}};
    // Both callbacks get `this` as their data, so the object must stay at one address until the
    // destructor unregisters it. GIO dispatches them in the main context of the registering
    // thread, so calls are answered only while that context runs.
    registration_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                                      this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go now.
    g_dbus_node_info_unref(info);
    // The name is requested after the object is exported, so whoever reacts to the name appearing
    // finds the interface already there.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4U), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (reply) {
      guint32 result = 0;
      g_variant_get(reply, "(u)", &result);
      // RequestName answers 1 to the name's primary owner. Any other answer, or no reply, leaves
      // owned_ false.
      owned_ = result == 1;
      g_variant_unref(reply);
    }
  }
  ~WatcherStandin() {
    // An id of 0 means the export failed and there is nothing to undo. Otherwise it goes first,
    // since its callbacks point at this object.
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    g_object_unref(bus_);
  }

  bool owned() const { return owned_; }
  GDBusConnection* bus() const { return bus_; }
  // The registered item's bus name and object path.
  std::optional<std::pair<std::string, std::string>> item() const { return item_; }

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<WatcherStandin*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      // "&s" borrows the text from `parameters` without copying; the pair built below keeps its
      // own copy.
      g_variant_get(parameters, "(&s)", &service);
      // An item names either its object path (on the caller's connection) or its bus name.
      if (service[0] == '/') {
        // For example, "/org/x/Item" sent by ":1.5" is stored as {":1.5", "/org/x/Item"}.
        self->item_.emplace(sender, service);
      } else {
        // For example, "org.x.Item" is stored as {"org.x.Item", "/StatusNotifierItem"}, whoever
        // sent it.
        self->item_.emplace(service, "/StatusNotifierItem");
      }
    }
    // A host registration also ends here and leaves no trace. Null is sent as an empty tuple,
    // which fits methods without out arguments; a call left unanswered would keep its caller
    // waiting until the time-out.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  // GIO checks the property name against the XML first, so what falls through the two comparisons
  // is RegisteredStatusNotifierItems. GIO takes over the returned variant.
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError**, gpointer data) {
    auto* self = static_cast<WatcherStandin*>(data);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    // Before an item registers the array is empty, which is still a valid "as" value because the
    // builder was given its type.
    if (self->item_) g_variant_builder_add(&items, "s", self->item_->first.c_str());
    return g_variant_builder_end(&items);
  }

  GDBusConnection* bus_ = nullptr;
  // 0 until the object is exported; GIO's valid ids are above 0.
  guint registration_ = 0;
  bool owned_ = false;
  // Empty until an item registers; a later registration replaces the pair.
  std::optional<std::pair<std::string, std::string>> item_;
};

// A call from the panel's connection, answered while this thread keeps the app's main
// context running (the item lives there). Null on an error or time-out.
GVariant* panel_call(const WatcherStandin& watcher, const std::string& bus, const std::string& path,
                     const char* interface, const char* method, GVariant* parameters) {
  struct Pending {
    // Kept apart from `reply`, because a failed call leaves that null and the wait below would not
    // notice its end.
    bool done = false;
    GVariant* reply = nullptr;
  } pending;
  // The call consumes a floating `parameters`, so callers pass a fresh g_variant_new result and do
  // not free it. After 5000 ms without an answer the call ends with an error.
  g_dbus_connection_call(
      watcher.bus(), bus.c_str(), path.c_str(), interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // GIO delivers the result in the main context of the calling thread, the one waiting
        // below, so these plain fields need no lock.
        p->done = true;
      },
      &pending);
  pump_until([&pending] { return pending.done; });
  // The caller owns this reference and has to unref it.
  return pending.reply;
}

// Answers in text even on failure: "<unreadable>" when no reply came, "<not text>" for another
// type. A poller can therefore just ask again, and a failed check prints which case it was.
std::string item_property(const WatcherStandin& watcher, const char* name) {
  auto [bus, path] = *watcher.item();
  GVariant* reply = panel_call(watcher, bus, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (!reply) return "<unreadable>";
  GVariant* value = nullptr;
  // Get wraps its answer in a variant; "(v)" unpacks it and hands over a reference that needs an
  // unref of its own.
  g_variant_get(reply, "(v)", &value);
  // g_variant_get_string reads object paths too, which lets the Menu property go through the same
  // helper.
  std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                         ? g_variant_get_string(value, nullptr)
                         : "<not text>";
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

// One top-level row; `id` is the number that panel_click sends back.
struct PanelItem {
  int id;
  std::string label;  // "-" for a separator
  bool enabled;
};

// The menu as a panel reads it through the dbusmenu protocol.
std::vector<PanelItem> panel_menu(const WatcherStandin& watcher) {
  const std::string bus = watcher.item()->first;
  const std::string menu_path = item_property(watcher, "Menu");
  std::vector<PanelItem> items;
  // Parent 0 is the menu's root, depth -1 asks for the whole tree and the empty name list asks for
  // all properties.
  GVariant* reply = panel_call(watcher, bus, menu_path, "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  // An empty list lets a caller that polls for a row count try again.
  if (!reply) return items;
  // The reply has the shape (u(ia{sv}av)): a revision, then the root node, whose third part is the
  // array of its children.
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each child is boxed in a variant that holds the same (ia{sv}av) shape: id, properties,
    // children.
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    props = g_variant_get_child_value(child, 1);
    // dbusmenu may leave out properties that have their default value, so a row without "enabled"
    // counts as enabled.
    PanelItem item{id, "", true};
    const gchar* type = nullptr;
    // The "&s" lookups borrow from `props`, so the text is copied into item.label before `props`
    // is released.
    if (g_variant_lookup(props, "type", "&s", &type) && g_strcmp0(type, "separator") == 0) item.label = "-";
    const gchar* label = nullptr;
    if (item.label.empty() && g_variant_lookup(props, "label", "&s", &label)) item.label = label;
    gboolean enabled = TRUE;
    if (g_variant_lookup(props, "enabled", "b", &enabled)) item.enabled = enabled;
    items.push_back(item);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return items;
}

// Looks up the menu path anew, then sends the event with placeholder data and time. A failed call
// passes silently, so the caller has to check that the click arrived.
void panel_click(const WatcherStandin& watcher, int id) {
  const std::string bus = watcher.item()->first;
  const std::string menu_path = item_property(watcher, "Menu");
  GVariant* reply = panel_call(watcher, bus, menu_path, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0U));
  if (reply) g_variant_unref(reply);
}

std::filesystem::path icon(const char* name) { return std::filesystem::path(MIRN_SOURCE_DIR) / "resources" / name; }

// One X server and one session bus for the whole binary: GLib keeps a single session
// connection per process, and it must never see its bus go away while tests run.
const test_support::SessionBus& start_desktop() {
  // The statics are built in this order on the first call: the X server and the bus must be up
  // before the lambda connects to them.
  static test_support::Xvfb x;
  static test_support::SessionBus session;
  static bool ready = [] {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return false;
    // GIO's shared session connection ends the process by default when its bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    // Reports a missing display as FALSE, where gtk_init would end the process.
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  // The setup runs once, but its result is checked in each test that calls this.
  EXPECT_TRUE(ready);
  return session;
}

TrayMenuItem entry(std::string id, std::string text, bool enabled = true) {
  TrayMenuItem item;
  item.id = std::move(id);
  item.text = std::move(text);
  item.enabled = enabled;
  return item;
}

// No WatcherStandin lives here, so host_present() is false, yet creating, filling and hiding the
// tray must still succeed.
TEST(AppIndicatorTray, WithoutAWatcherTheTrayRunsDegraded) {
  (void)start_desktop();
  AppIndicatorTray tray;
  EXPECT_FALSE(tray.host_present());
  EXPECT_TRUE(tray.create({icon("tray_idle.png"), true, "mirn v4.0.0", true}));
  EXPECT_TRUE(tray.created());
  EXPECT_TRUE(tray.set_menu({entry("quit", "Quit mirn")}));
  EXPECT_TRUE(tray.set_visible(false));
}

TEST(AppIndicatorTray, APanelSeesTheIconAndMenuAndItsClicksComeBack) {
  WatcherStandin watcher(start_desktop().address());
  ASSERT_TRUE(watcher.owned());

  AppIndicatorTray tray;
  ASSERT_TRUE(tray.host_present());
  std::vector<std::string> clicked;
  auto subscription = tray.subscribe_menu([&clicked](const std::string& id) { clicked.push_back(id); });
  ASSERT_TRUE(tray.create({icon("tray_idle_dark.png"), true, "mirn v4.0.0", true}));
  TrayMenuItem separator;
  separator.separator = true;
  ASSERT_TRUE(tray.set_menu({entry("account", "● พร้อม · กด ⌥ ขวา ค้างเพื่อพูด"), entry("stats", "พูดไปแล้ว 100 คำ", false),
                             separator, entry("quit", "ออกจากมิรน")}));
  // Icon and tooltip change after create, so the checks below prove that updates reach the panel
  // and not just the first values.
  ASSERT_TRUE(tray.set_icon(icon("tray_recording_dark.png"), true));
  ASSERT_TRUE(tray.set_tooltip("mirn v4.0.0 — ⚠ Shortcuts blocked by Secure Input"));
  ASSERT_TRUE(pump_until([&] { return watcher.item().has_value(); }));

  std::vector<PanelItem> menu;
  // Polled because the layout may follow the registration later. The four rows are account, stats,
  // the separator and quit.
  ASSERT_TRUE(pump_until([&] {
    menu = panel_menu(watcher);
    return menu.size() == 4;
  }));
  EXPECT_EQ(menu[0].label, "● พร้อม · กด ⌥ ขวา ค้างเพื่อพูด");
  EXPECT_FALSE(menu[1].enabled);
  EXPECT_EQ(menu[2].label, "-");
  EXPECT_EQ(menu[3].label, "ออกจากมิรน");
  // The text given to set_tooltip is what the panel reads as Title.
  EXPECT_TRUE(pump_until([&] { return item_property(watcher, "Title") == "mirn v4.0.0 — ⚠ Shortcuts blocked by Secure Input"; }));
  // Only the file's stem is searched for, so a bare name and a full path both pass.
  EXPECT_TRUE(pump_until([&] { return item_property(watcher, "IconName").find("tray_recording_dark") != std::string::npos; }))
      << item_property(watcher, "IconName");
  EXPECT_EQ(item_property(watcher, "Status"), "Active");

  // The panel sends the menu's numeric id; the subscriber must get the string id "quit" back.
  panel_click(watcher, menu[3].id);
  EXPECT_TRUE(pump_until([&] { return !clicked.empty(); }));
  EXPECT_EQ(clicked, std::vector<std::string>{"quit"});

  ASSERT_TRUE(tray.set_visible(false));
  // A hidden item stays on the bus and readable; only its status changes.
  EXPECT_TRUE(pump_until([&] { return item_property(watcher, "Status") == "Passive"; }));
  tray.destroy();
}

}  // namespace
