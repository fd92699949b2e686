/*
 * Puts the app's icon into the system tray and keeps its menu subscription alive in the app's
 * state container. The steps run in a fixed order: choose the image, check that it can be read,
 * create the icon, subscribe to its menu, store the handle. A failure in the check or the creation
 * returns before anything is subscribed or stored.
 */
#include "lib/tray_icon.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include "framework/app.hpp"
#include "lib/main_window.hpp"
#include "logging/log.hpp"
#include "platform/app_loop.hpp"
#include "platform/paths.hpp"
#include "platform/tray.hpp"
#include "platform/windows.hpp"
#include "utils/check.hpp"

namespace lib {

namespace {

// tray::prefers_dark_icons: the dark files suit a light appearance of the main window.
bool prefers_dark_icons(framework::App& app) {
  return app.platform().windows.appearance(MAIN_LABEL) == platform::Appearance::Light;
}

void on_menu_event(framework::App& app, const std::string& id) {
  if (id == "quit") app.exit(0);
}

}  // namespace

utils::Result<void> create_tray_icon(framework::App& app) {
  MIRN_CHECK(app.platform().loop.on_main_thread());
  auto name = prefers_dark_icons(app) ? "tray_idle_dark.png" : "tray_idle.png";
  auto icon = platform::resources_dir(app.platform().paths) / name;
  if (::access(icon.c_str(), R_OK) != 0) return utils::fail("io", "cannot read icon " + icon.string());
  auto& tray = app.platform().tray;
  platform::TrayIconSpec spec{icon, true, fmt::format("{} v{}", app.context().product_name, app.context().version),
                              true};
  if (auto created = tray.create(spec); !created) return std::unexpected(created.error());
  if (!tray.host_present()) LOG_INFO("No tray host: the tray icon runs degraded");
  auto handle = std::make_shared<TrayIcon>();
  // The callback holds `app` by reference, so the app must outlive the subscription; ids other
  // than "quit" are ignored.
  handle->menu_events = tray.subscribe_menu([&app](const std::string& id) { on_menu_event(app, id); });
  app.state().manage(std::move(handle));
  return {};
}

}  // namespace lib
