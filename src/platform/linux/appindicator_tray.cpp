/*
 * Shows a tray icon and its menu through an AppIndicator. The constructor starts a session bus
 * query for a status notifier watcher, and create() builds an indicator only if host_present()
 * says so; otherwise the tray counts as created without one, and later setters succeed and do
 * nothing. Before create() the setters fail with not found. Each menu change builds a whole new
 * GTK menu, whose items carry their id to clicked(), which passes it on to the subscribers.
 */
#include "platform/linux/appindicator_tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "logging/log.hpp"
#include "utils/error_codes.hpp"

namespace platform::linux_impl {

namespace {

constexpr const char* ITEM_ID = "mirn-item-id";

// Blocks on the bus, waiting up to 2000 ms for the reply; any failure counts as no host.
bool status_notifier_host() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  bool owned = false;
  if (reply) {
    // g_variant_get writes a gboolean, which is wider than bool, so it needs a local of that type.
    gboolean value = FALSE;
    g_variant_get(reply, "(b)", &value);
    owned = value;
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_object_unref(bus);
  return owned;
}

void on_activate(GtkMenuItem* item, gpointer data) {
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), ITEM_ID));
  // clicked() takes a std::string, so the id is copied first; a handler that replaces the menu may
  // free the item's own text.
  if (id) static_cast<AppIndicatorTray*>(data)->clicked(id);
}

GtkWidget* build_menu(const std::vector<TrayMenuItem>& items, AppIndicatorTray* tray) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    if (item.separator) {
      widget = gtk_separator_menu_item_new();
    } else if (item.checked) {
      widget = gtk_check_menu_item_new_with_label(item.text.c_str());
      // Set before the handler is connected, since changing the check state emits "activate" and
      // would pass for a click.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item.checked);
    } else {
      widget = gtk_menu_item_new_with_label(item.text.c_str());
    }
    gtk_widget_set_sensitive(widget, item.enabled);
    if (!item.submenu.empty()) gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_menu(item.submenu, tray));
    if (!item.id.empty() && !item.separator) {
      g_object_set_data_full(G_OBJECT(widget), ITEM_ID, g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(on_activate), tray);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  return menu;
}

PlatformError no_tray() {
  return PlatformError{utils::NOT_FOUND, "no tray icon"};
}

}  // namespace

// The probe may run on its own thread or wait until its result is first asked for.
AppIndicatorTray::AppIndicatorTray()
    : host_probe_(std::async(std::launch::async | std::launch::deferred, status_notifier_host).share()) {}

AppIndicatorTray::~AppIndicatorTray() {
  destroy();
}

PResult<void> AppIndicatorTray::create(const TrayIconSpec& spec) {
  destroy();
  created_ = true;
  if (!host_present()) return {};
  indicator_ = app_indicator_new("app.mirn.mac", spec.icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator_) {
    created_ = false;
    return std::unexpected(PlatformError{utils::IO, "the tray indicator could not be built"});
  }
  app_indicator_set_title(indicator_, spec.tooltip.c_str());
  // An indicator without a menu is not shown; an empty one holds its place until the
  // first sync fills it.
  menu_ = build_menu({}, this);
  // A new menu has only a floating reference; sinking it makes menu_ an owner, matched by the
  // unref in set_menu() or destroy().
  g_object_ref_sink(menu_);
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

PResult<void> AppIndicatorTray::set_icon(const std::filesystem::path& icon, bool) {
  if (!created_) return std::unexpected(no_tray());
  if (indicator_) app_indicator_set_icon_full(indicator_, icon.c_str(), "mirn");
  return {};
}

PResult<void> AppIndicatorTray::set_tooltip(const std::string& tooltip) {
  if (!created_) return std::unexpected(no_tray());
  if (indicator_) app_indicator_set_title(indicator_, tooltip.c_str());
  return {};
}

PResult<void> AppIndicatorTray::set_menu(const std::vector<TrayMenuItem>& items) {
  if (!created_) return std::unexpected(no_tray());
  if (!indicator_) return {};
  GtkWidget* menu = build_menu(items, this);
  g_object_ref_sink(menu);
  app_indicator_set_menu(indicator_, GTK_MENU(menu));
  // The old menu is released only after the indicator has been given the new one.
  if (menu_) g_object_unref(menu_);
  menu_ = menu;
  return {};
}

PResult<void> AppIndicatorTray::set_visible(bool visible) {
  if (!created_) return std::unexpected(no_tray());
  if (indicator_) {
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  }
  return {};
}

void AppIndicatorTray::destroy() {
  if (indicator_) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
    indicator_ = nullptr;
  }
  if (menu_) {
    g_object_unref(menu_);
    menu_ = nullptr;
  }
  created_ = false;
}

Subscription AppIndicatorTray::subscribe_menu(std::function<void(const std::string&)> fn) {
  int id = next_subscriber_++;
  subscribers_[id] = std::move(fn);
  // The subscription holds a pointer to this tray, so it must end before the tray does.
  return Subscription([this, id] { subscribers_.erase(id); });
}

void AppIndicatorTray::clicked(const std::string& id) {
  // Loops over a copy, so a handler can subscribe or unsubscribe without invalidating the
  // iteration.
  auto targets = subscribers_;
  for (const auto& [_, fn] : targets) fn(id);
}

}  // namespace platform::linux_impl
